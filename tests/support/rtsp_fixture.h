// The RTSP server started for a GoogleTest test: a failed start is reported
// as a test failure and gives null.
#pragma once

#include <memory>
#include <utility>

#include <gtest/gtest.h>

#include "support/rtsp_server.h"

namespace tarvo::testing {

inline std::unique_ptr<RtspServer> started(RtspServerOptions options = {}) {
    auto server = RtspServer::start(std::move(options));
    if (!server) {
        ADD_FAILURE() << server.error().text();
        return nullptr;
    }
    return std::move(*server);
}

}  // namespace tarvo::testing
