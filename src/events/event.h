// Device events and the event log "events.jsonl" in the data folder: one
// compact JSON object per line, oldest first, only ever appended to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dahua/parsers.h"
#include "platform/result.h"

namespace events {

struct Event {
    std::string id;
    std::uint64_t ts = 0;  // Unix time, seconds
    std::string camera_id;
    std::string code;  // the device's event code, e.g. "VideoMotion"
    bool thumb = false;  // a snapshot file was saved

    // The Portuguese label of the code, or the code itself when it has none.
    std::string label() const;

    // "<data folder>/events/<id>.jpg", creating the folder, the id written as
    // store::id_file_name writes it (an unusual one encoded, so the file stays
    // in that folder). None when the id names no file (empty, or too long for
    // a file name): such an event has no snapshot.
    std::optional<std::filesystem::path> thumb_path() const;

    bool operator==(const Event&) const = default;
};

// Bytes of each text of an event (id, camera_id, code) kept on reading the
// log, as on reading the device's event line: a longer text is cut at a
// character boundary.
using dahua::kMaxEventText;

// Compact JSON: id, ts, camera_id, code, thumb.
std::string to_json(const Event& e);
// One event from a JSON object or array; whitespace may surround it. Its
// texts are cut to kMaxEventText bytes.
tarvo::Result<Event> from_json(std::string_view text);

// Appends the event as one line; failures are dropped, and so is the line
// while the disk is short of space (see events/disk_room.h). Safe to call
// from several threads and processes at once: each line is one write.
void append(const Event& e);

// A line of the log longer than this is not an event (the program writes
// lines of about a kilobyte): it is skipped like a damaged one.
inline constexpr std::size_t kMaxLineLength = 64 * 1024;

// The newest `max` events of the log, newest first. Damaged lines are
// skipped. Reads the file from its end only as far as it takes to find them.
std::vector<Event> load(std::size_t max);

}  // namespace events
