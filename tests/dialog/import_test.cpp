// A recorder's import against loopback peers: how many channels it takes
// from a long title list and how many it probes at once.
#include "dialog/jobs.h"

#include <gtest/gtest.h>

#include "platform/async/task.h"
#include "platform/log.h"
#include "store/temp_home.h"
#include "stream/runtime.h"
#include "support/device_sim.h"
#include "support/rtsp_server.h"

using testing_support::LogCapture;
using tarvo::testing::DeviceSim;
using tarvo::testing::SilentServer;

namespace {

store::Camera recorder(std::uint16_t rtsp_port, std::uint16_t http_port) {
    return {"form", "NVR", "127.0.0.1", rtsp_port, http_port, "admin", 1, std::nullopt};
}

std::vector<tarvo::Result<store::Camera>> import(const store::Camera& form) {
    auto joined = tarvo::async::block_on(stream::RUNTIME->executor(), dialog::probe_channels(form, "s3cret"));
    EXPECT_TRUE(joined.is_completed());
    return joined.is_completed() ? std::move(joined).value() : std::vector<tarvo::Result<store::Camera>>{};
}

TEST(ImportChannels, TakesTheFirst256ChannelsOfALongListAndSaysSo) {
    tarvo::log::init("tarvo=info", "never");
    LogCapture log(*tarvo::log::logger("tarvo::dialog"));
    auto sim = DeviceSim::start({});
    ASSERT_TRUE(sim) << sim.error().text();
    std::string reply;
    for (int i = 0; i < 1000; ++i) reply += "table.ChannelTitle[" + std::to_string(i) + "].Name=C" + std::to_string(i) + "\r\n";
    (*sim)->titles(reply);

    const auto results = import(recorder(tarvo::testing::refused_port(), (*sim)->port()));
    EXPECT_EQ(results.size(), 256u);
    EXPECT_NE(log.text().find("info tarvo::dialog: gravador 127.0.0.1 lista 1000 canais: importados só os primeiros 256"),
              std::string::npos)
        << log.text();
}

TEST(ImportChannels, ProbesEightChannelsAtATime) {
    // No titles: channels 1 to 16, each held by a server that never answers
    // until its probe gives up.
    auto silent = SilentServer::start();
    ASSERT_TRUE(silent) << silent.error().text();
    const auto results = import(recorder((*silent)->port(), tarvo::testing::refused_port()));
    ASSERT_EQ(results.size(), 16u);
    for (const auto& r : results) EXPECT_FALSE(r);
    EXPECT_EQ((*silent)->accepted(), 16);
    EXPECT_EQ((*silent)->most_open(), 8);
}

}  // namespace
