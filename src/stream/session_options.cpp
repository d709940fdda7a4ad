/*
 * Turns a StreamSpec into RTSP session options; a password without a user is ignored.
 */
#include "stream/session_options.h"

namespace stream {

tarvo::rtsp::SessionOptions session_options(const StreamSpec& spec) {
    tarvo::rtsp::SessionOptions options;
    if (!spec.user.empty()) options.creds = tarvo::rtsp::Credentials{spec.user, spec.password};
    return options;
}

}  // namespace stream
