// The stream hub against a real RTSP server: one connection per distinct
// StreamSpec, shared by every holder, closed when the last holder lets go.
#include "stream/stream.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/log.h"
#include "store/temp_home.h"
#include "stream/live.h"
#include "support/rtsp_server.h"

namespace {

using namespace std::chrono_literals;
using stream::Status;
using tarvo::testing::picture_of_size;
using tarvo::testing::RtspServer;
using tarvo::testing::RtspServerOptions;
using tarvo::testing::served;
using tarvo::testing::start_server;
using tarvo::testing::status_is;

TEST(Hub, StreamPlaysAndPicturesOfTheServedSizeArrive) {
    auto server = start_server(served("h264", 352, 288));
    ASSERT_TRUE(server);
    auto s = stream::open({server->url(), "", ""});
    ASSERT_TRUE(s && s->slot());
    EXPECT_TRUE(status_is(s->slot(), Status::Kind::Playing)) << s->slot()->status().text();
    EXPECT_TRUE(picture_of_size(s->slot(), 352, 288));
}

TEST(Hub, EqualSpecsShareOneConnectionAnotherPasswordOpensASecond) {
    auto server = start_server();
    ASSERT_TRUE(server);
    stream::StreamSpec spec{server->url(), "admin", "one"};

    auto a = stream::open(spec);
    auto b = stream::open(spec);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->slot(), b->slot());
    ASSERT_TRUE(status_is(a->slot(), Status::Kind::Playing));
    EXPECT_TRUE(server->wait_connections(1, 30s));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(server->connections(), 1);
    EXPECT_EQ(server->connections_opened(), 1);

    // The server asks for no credentials, so both sessions play.
    auto c = stream::open({server->url(), "admin", "two"});
    EXPECT_NE(c, a);
    EXPECT_NE(c->slot(), a->slot());
    EXPECT_TRUE(status_is(c->slot(), Status::Kind::Playing));
    EXPECT_TRUE(server->wait_connections(2, 30s));
}

TEST(Hub, DroppingTheLastHolderClosesTheConnection) {
    auto server = start_server();
    ASSERT_TRUE(server);
    stream::StreamSpec spec{server->url(), "", ""};

    auto a = stream::open(spec);
    auto b = stream::open(spec);
    auto first_slot = a->slot();
    std::weak_ptr<stream::FrameSlot> weak_slot = first_slot;
    first_slot.reset();
    ASSERT_TRUE(status_is(a->slot(), Status::Kind::Playing));
    ASSERT_TRUE(server->wait_connections(1, 30s));

    a.reset();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(server->connections(), 1) << "a holder is left";
    EXPECT_TRUE(status_is(b->slot(), Status::Kind::Playing));

    b.reset();
    EXPECT_TRUE(server->wait_connections(0, 30s));
    // The session task let go of the slot with its decoder.
    EXPECT_TRUE(tarvo::testing::eventually([&] { return weak_slot.expired(); }, 30s));

    // The dead entry is purged and a new session starts.
    auto again = stream::open(spec);
    EXPECT_TRUE(status_is(again->slot(), Status::Kind::Playing));
    EXPECT_TRUE(server->wait_connections(1, 30s));
}

TEST(Hub, ForgetStartsANewSessionAndTheOldOneKeepsServingItsHolders) {
    auto server = start_server();
    ASSERT_TRUE(server);
    stream::StreamSpec spec{server->url(), "", ""};

    stream::forget({"rtsp://127.0.0.1:1/nothing", "", ""});  // not listed: nothing happens

    auto old_one = stream::open(spec);
    ASSERT_TRUE(status_is(old_one->slot(), Status::Kind::Playing));
    stream::forget(spec);
    auto new_one = stream::open(spec);
    EXPECT_NE(new_one, old_one);
    EXPECT_NE(new_one->slot(), old_one->slot());
    EXPECT_TRUE(status_is(new_one->slot(), Status::Kind::Playing));
    EXPECT_TRUE(server->wait_connections(2, 30s));
    EXPECT_EQ(stream::open(spec), new_one);

    old_one.reset();
    EXPECT_TRUE(server->wait_connections(1, 30s));
    auto before = new_one->slot()->counter();
    EXPECT_TRUE(tarvo::testing::eventually([&] { return new_one->slot()->counter() > before + 5; }, 30s))
        << "the remaining session goes on delivering pictures";
}

// The camera's name goes with the session to its log lines but does not
// pick the session: a second camera of the same address and credentials
// shares it, and its lines keep the name it was started with.
TEST(Hub, TheNameOfTheOpeningCameraIsLoggedAndSharesNothing) {
    tarvo::log::init("tarvo=debug", "never");
    testing_support::LogCapture log(tarvo::log::stream(), "%l %v");
    const std::string url = "rtsp://127.0.0.1:" + std::to_string(tarvo::testing::refused_port()) + "/cam@1/stream";
    auto portao = stream::open({url, "admin", "s3cret"}, "Portão");
    auto garagem = stream::open({url, "admin", "s3cret"}, "Garagem");
    EXPECT_EQ(portao, garagem);
    ASSERT_TRUE(status_is(portao->slot(), Status::Kind::Failed));
    ASSERT_TRUE(tarvo::testing::eventually([&] { return !log.lines().empty(); }, 30s));
    EXPECT_EQ(log.lines()[0], "warning câmera \"Portão\" em <URL ilegível>: " + portao->slot()->status().text());
}

TEST(Hub, DeadEntriesArePurgedAtTheNextOpen) {
    auto server = start_server();
    ASSERT_TRUE(server);
    {
        std::vector<std::shared_ptr<stream::Stream>> held;
        for (int i = 0; i < 3; ++i) held.push_back(stream::open({server->url(), "user" + std::to_string(i), ""}));
    }
    EXPECT_GE(stream::hub_entries(), 3u) << "dropping a stream leaves its entry";
    auto live = stream::open({server->url(), "", ""});
    EXPECT_EQ(stream::hub_entries(), 1u);
    EXPECT_TRUE(server->wait_connections(1, 30s));
}

}  // namespace
