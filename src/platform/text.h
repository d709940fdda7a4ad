// Small text helpers shared by the protocol readers (RTSP, SDP, HTTP
// authentication).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

std::string_view trim(std::string_view s);  // blanks, tabs, CR, LF
std::vector<std::string_view> split(std::string_view s, char sep);
std::vector<std::string_view> split_blank(std::string_view s);  // on runs of blanks/tabs
bool iequals(std::string_view a, std::string_view b);
std::string lower(std::string_view s);

}  // namespace tarvo
