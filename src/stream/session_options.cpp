#include "stream/session_options.h"

namespace stream {

tarvo::rtsp::SessionOptions session_options(const StreamSpec& spec) {
    tarvo::rtsp::SessionOptions options;
    if (!spec.user.empty()) options.creds = tarvo::rtsp::Credentials{spec.user, spec.password};
    options.user_agent = "Tarvo";
    return options;
}

}  // namespace stream
