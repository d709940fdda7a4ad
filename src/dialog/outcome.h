// What the dialog's network operations make of their results: the cameras
// a batch or an import builds, their names, and the status line texts.
// Pure functions; the operations in add_camera.cpp run the network work and
// apply these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "dialog/row.h"
#include "platform/result.h"
#include "store/records.h"

namespace dialog {

// The status line: ok draws it as success or progress, else as failure.
struct Status {
    bool ok = true;
    std::string text;

    bool operator==(const Status&) const = default;
};

// Channel titles of a device: channel number (from 1) and trimmed title.
using Titles = std::vector<std::pair<std::uint32_t, std::string>>;

// ---- Connection test
// (true, "Testando conexão…") or, for a batch, (true, "Testando conexões…").
Status testing_status(bool batch);
// (true, "Conectado · {description}") or (false, friendly error).
Status single_test_status(const tarvo::Result<std::string>& probe);
// (true, "Todas as {n} câmeras conectaram"), or (false, "Falhou em {hosts}:
// {friendly text of the first failure}") with the failed hosts joined by
// ", " in order.
Status batch_test_status(const std::vector<std::pair<std::string, tarvo::Result<std::string>>>& results);

// ---- Batch addition
// One camera per selected IP that has a row, in the order of `selected`:
// a new id, the row's model as name, its IP and HTTP port, the trimmed
// user, the RTSP port read from its text (554 when invalid), channel 1.
std::vector<store::Camera> batch_cameras(const std::vector<Row>& rows, const std::vector<std::string>& selected,
                                         const QString& user, const QString& rtsp_port);
// (true, "Conectando a {n} câmeras…").
Status connecting_status(std::size_t cameras);
// The camera's name after its title request: the first title when the
// request gave one that is not empty (cut to store::kMaxTextChars), else
// the name it has.
void name_from_titles(store::Camera& camera, const std::optional<Titles>& titles);

// A batch save's results applied: `saved` the cameras that answered, in
// order; `selected` the selected IPs that are no saved camera's host;
// `status` (false, "Falhou em {ips}: {friendly text of the first failed
// result}") when some failed, else none (the line stays as it is).
struct BatchSaved {
    std::vector<store::Camera> saved;
    std::vector<std::string> selected;
    std::optional<Status> status;

    bool done() const { return selected.empty(); }
};
BatchSaved batch_saved(const std::vector<std::string>& selected, std::vector<tarvo::Result<store::Camera>> results);

// ---- Import of a recorder's channels
// (true, "Lendo canais do gravador…").
Status reading_channels_status();
// The most channels one import takes from a recorder: more than any has.
inline constexpr std::size_t kMaxImportChannels = 256;
// The channels to try: the recorder's first kMaxImportChannels titles, or
// channels 1 to 16 titled "Canal {n}" when it gave none.
Titles import_channels_list(Titles titles);
// The camera of one channel: the form's camera with a new id, the channel,
// and the title as name, cut to store::kMaxTextChars ("Canal {n}" when the
// title is empty).
store::Camera channel_camera(const store::Camera& form, std::uint32_t channel, const std::string& title);
// The cameras that answered, in order; when none did, the status (false,
// friendly text of the first failure, or "Nenhum canal ativo encontrado").
struct Imported {
    std::vector<store::Camera> cameras;
    std::optional<Status> status;
};
Imported imported(std::vector<tarvo::Result<store::Camera>> results);

// A network task that ended without a result.
Status lost_task_status();

}  // namespace dialog
