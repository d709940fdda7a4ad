/*
 * Gives the stream address of a camera for the wanted quality, either from a custom URL when one
 * is set or built from host, port and channel.
 */
#include "store/records.h"


namespace store {

std::string_view to_string(Quality q) { return q == Quality::Main ? "Main" : "Sub"; }

std::string Camera::url(Quality q) const {
    if (custom_url && !custom_url->empty()) {
        if (q == Quality::Main) return *custom_url;
        static constexpr std::string_view kFrom = "subtype=0";
        std::string out;
        std::string_view s = *custom_url;
        // Copies the text piece by piece, replacing each "subtype=0"; a custom URL without it
        // serves both qualities unchanged.
        for (;;) {
            std::size_t at = s.find(kFrom);
            if (at == std::string_view::npos) break;
            out.append(s.substr(0, at));
            out += "subtype=1";
            s.remove_prefix(at + kFrom.size());
        }
        out.append(s);
        return out;
    }
    return "rtsp://" + host + ":" + std::to_string(rtsp_port) + "/cam/realmonitor?channel=" +
           std::to_string(channel) + "&subtype=" + (q == Quality::Main ? "0" : "1");
}

}  // namespace store
