/*
 * Turns the results of the network jobs into cameras and status lines without doing any network
 * work itself. For a batch, batch_cameras builds the cameras from the ticked rows,
 * name_from_titles renames them during the check, and batch_saved splits the outcome into saved
 * cameras and IPs still selected. For an import, import_channels_list picks the channels,
 * channel_camera derives a camera for each, and imported keeps those that answered. Error texts
 * reach the status line through friendly, and only the first failure's text is shown.
 */
#include "dialog/outcome.h"

#include <algorithm>

#include "dialog/form.h"
#include "dialog/friendly.h"
#include "platform/utf8.h"
#include "store/id.h"

namespace dialog {

namespace {

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) {
        if (!out.empty()) out += ", ";
        out += p;
    }
    return out;
}

Status failed_on(const std::vector<std::string>& hosts, const std::string& first_error) {
    return {false, "Falhou em " + joined(hosts) + ": " + friendly(first_error)};
}

}  // namespace

Status testing_status(bool batch) { return {true, batch ? "Testando conexões…" : "Testando conexão…"}; }

Status single_test_status(const tarvo::Result<std::string>& probe) {
    if (probe) return {true, "Conectado · " + *probe};
    return {false, friendly(probe.error().text())};
}

Status batch_test_status(const std::vector<std::pair<std::string, tarvo::Result<std::string>>>& results) {
    std::vector<std::string> failed;
    std::optional<std::string> first_error;
    for (const auto& [host, result] : results) {
        if (result) continue;
        failed.push_back(host);
        // First in the order of the results, not in time, so the text belongs to the first host
        // listed.
        if (!first_error) first_error = result.error().text();
    }
    if (failed.empty()) return {true, "Todas as " + std::to_string(results.size()) + " câmeras conectaram"};
    // The dereference holds: a non-empty failed list means first_error was set in the same pass.
    return failed_on(failed, *first_error);
}

std::vector<store::Camera> batch_cameras(const std::vector<Row>& rows, const std::vector<std::string>& selected,
                                         const QString& user, const QString& rtsp_port) {
    const std::string user_text = trimmed(user);
    const std::uint16_t port = rtsp_port_of(rtsp_port);
    std::vector<store::Camera> out;
    for (const std::string& ip : selected) {
        const Row* row = find_row(rows, ip);
        // A selected IP without a row is skipped, so the result can be shorter than the selection.
        if (!row) continue;
        store::Camera c;
        c.id = store::new_id();
        c.name = row->found.model;
        c.host = row->found.ip;
        c.rtsp_port = port;
        c.http_port = row->found.http_port;
        c.user = user_text;
        c.channel = 1;
        out.push_back(std::move(c));
    }
    return out;
}

Status connecting_status(std::size_t cameras) {
    return {true, "Conectando a " + std::to_string(cameras) + " câmeras…"};
}

namespace {

// A title as a camera's name: no longer than the configuration keeps a text.
std::string title_name(const std::string& title) {
    // Cuts by characters rather than bytes, so a multi-byte letter isn't split.
    return std::string(tarvo::utf8_cut_chars(title, store::kMaxTextChars));
}

}  // namespace

void name_from_titles(store::Camera& camera, const std::optional<Titles>& titles) {
    // Only the first title counts: when it is empty the name stays, even if later channels have
    // titles.
    if (titles && !titles->empty() && !titles->front().second.empty()) camera.name = title_name(titles->front().second);
}

// A failed result carries no camera, so the IPs to keep selected are found by elimination. With A,
// B and C selected and B failing, saved holds A and C, selected becomes B, and the status names B
// with its error.
BatchSaved batch_saved(const std::vector<std::string>& selected, std::vector<tarvo::Result<store::Camera>> results) {
    BatchSaved out;
    std::string first_error;
    bool failed = false;
    for (auto& r : results) {
        if (r) {
            out.saved.push_back(std::move(r).value());
        } else if (!failed) {
            // A separate flag marks the first failure, so an empty error text still counts as the
            // first.
            failed = true;
            first_error = r.error().text();
        }
    }
    for (const std::string& ip : selected) {
        const bool saved = std::any_of(out.saved.begin(), out.saved.end(),
                                       [&](const store::Camera& c) { return c.host == ip; });
        if (!saved) out.selected.push_back(ip);
    }
    // Without a remaining IP the status stays unset, which tells the caller to leave the line
    // alone.
    if (!out.selected.empty()) out.status = failed_on(out.selected, first_error);
    return out;
}

Status reading_channels_status() { return {true, "Lendo canais do gravador…"}; }

Titles import_channels_list(Titles titles) {
    // Shortened before the empty check, so the numbered fallback is used only when the recorder
    // gave no titles at all.
    if (titles.size() > kMaxImportChannels) titles.resize(kMaxImportChannels);
    if (!titles.empty()) return titles;
    for (std::uint32_t n = 1; n <= 16; ++n) titles.emplace_back(n, "Canal " + std::to_string(n));
    return titles;
}

store::Camera channel_camera(const store::Camera& form, std::uint32_t channel, const std::string& title) {
    // Host, user and ports are shared by all channels of the recorder; only id, channel and name
    // differ.
    store::Camera c = form;
    c.id = store::new_id();
    c.channel = channel;
    c.name = title.empty() ? "Canal " + std::to_string(channel) : title_name(title);
    return c;
}

Imported imported(std::vector<tarvo::Result<store::Camera>> results) {
    Imported out;
    std::optional<std::string> first_error;
    for (auto& r : results) {
        if (r) out.cameras.push_back(std::move(r).value());
        else if (!first_error) first_error = r.error().text();
    }
    // Partial success is success: 4 answers out of 16 give 4 cameras and no status. first_error is
    // empty here only when there were no results.
    if (out.cameras.empty())
        out.status = Status{false, first_error ? friendly(*first_error) : "Nenhum canal ativo encontrado"};
    return out;
}

Status lost_task_status() { return {false, "A tarefa de rede terminou sem resultado"}; }

}  // namespace dialog
