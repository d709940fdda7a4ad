/*
 * Reads device replies as views into the caller's text and copies out only the fields it keeps.
 * Titles are taken line by line and events part by part between semicolons, both trimmed with
 * trim_space and their numbers read by parse_u32. A title line that does not fit is passed over,
 * while an event needs a non-empty code to count.
 */
#include "dahua/parsers.h"

#include "dahua/text.h"
#include "platform/utf8.h"

namespace dahua {

std::vector<ChannelTitle> parse_titles(std::string_view text) {
    constexpr std::string_view kPrefix = "table.ChannelTitle[";
    constexpr std::string_view kName = ".Name=";
    std::vector<ChannelTitle> out;
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // The last line may lack a newline; emptying the text then ends the loop.
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);

        line = trim_space(line);
        if (!line.starts_with(kPrefix)) continue;
        line.remove_prefix(kPrefix.size());
        auto close = line.find(']');
        if (close == std::string_view::npos) continue;
        std::string_view after = line.substr(close + 1);
        if (!after.starts_with(kName)) continue;
        auto index = parse_u32(line.substr(0, close));
        if (!index) continue;
        // The channel counts from 1; index 4294967295 has no channel to name.
        if (*index == UINT32_MAX) continue;
        // Index 0 becomes channel 1.
        out.push_back({*index + 1, std::string(trim_space(after.substr(kName.size())))});
    }
    return out;
}

std::optional<EventLine> parse_event(std::string_view line) {
    line = trim_space(line);
    auto at = line.find("Code=");
    if (at == std::string_view::npos) return std::nullopt;
    // Anything before the code is dropped: "x Code=A;action=Start;index=2" gives A, Start and 2.
    line.remove_prefix(at);

    EventLine e;
    for (;;) {
        auto semi = line.find(';');
        std::string_view part = line.substr(0, semi);
        auto eq = part.find('=');
        if (eq != std::string_view::npos) {
            std::string_view key = part.substr(0, eq), value = part.substr(eq + 1);
            // A repeated key overwrites the earlier value, and an unreadable index becomes 0.
            // Reading stops at the data part, so semicolons and equals signs inside it are not
            // taken for fields.
            if (key == "Code") e.code = tarvo::utf8_cut_bytes(value, kMaxEventText);
            else if (key == "action") e.action = tarvo::utf8_cut_bytes(value, kMaxEventText);
            else if (key == "index") e.index = parse_u32(trim_space(value)).value_or(0);
            else if (key == "data") break;
        }
        if (semi == std::string_view::npos) break;
        line.remove_prefix(semi + 1);
    }
    if (e.code.empty()) return std::nullopt;
    return e;
}

}  // namespace dahua
