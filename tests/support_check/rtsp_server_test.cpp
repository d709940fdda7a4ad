// Checks the RTSP test peer with an independent client (ffprobe), so that
// client tests can trust what it serves.
#include "support/rtsp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using tarvo::testing::refused_port;
using tarvo::testing::RtspServer;
using tarvo::testing::RtspServerOptions;
using tarvo::testing::SilentServer;
using ::testing::HasSubstr;

namespace {

struct Probe {
    int status = -1;
    std::string out;  // one line per stream: codec_name|codec_type[|width|height]
};

// ffprobe over TCP interleaved; stderr is folded into the output so that a
// failure shows why.
Probe ffprobe(const std::string& url) {
    std::string cmd = "timeout 30 ffprobe -v error -rtsp_transport tcp -show_entries "
                      "stream=codec_type,codec_name,width,height -of compact=p=0:nk=1 '" +
                      url + "' 2>&1";
    Probe p;
    FILE* f = ::popen(cmd.c_str(), "r");
    if (!f) return p;
    char buf[512];
    while (std::fgets(buf, sizeof buf, f)) p.out += buf;
    p.status = ::pclose(f);
    return p;
}

int connect_loopback(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

struct Variant {
    const char* name;
    RtspServerOptions options;
    const char* expected;  // ffprobe's lines for the streams
};

std::vector<Variant> variants() {
    auto opt = [](std::string codec, int w, int h) {
        RtspServerOptions o;
        o.codec = std::move(codec);
        o.width = w;
        o.height = h;
        return o;
    };
    std::vector<Variant> v;
    v.push_back({"h264", opt("h264", 640, 480), "h264|video|640|480\n"});
    v.push_back({"h265", opt("h265", 352, 288), "hevc|video|352|288\n"});
    v.push_back({"mjpeg", opt("mjpeg", 320, 240), "mjpeg|video|320|240\n"});
    v.push_back({"audio-first", opt("audio-first", 320, 240), "pcm_alaw|audio\nh264|video|320|240\n"});
    auto sliced = opt("h264", 1280, 720);
    sliced.encoder_options = "slices=4";
    v.push_back({"h264 slices", sliced, "h264|video|1280|720\n"});
    auto basic = opt("h264", 640, 360);
    basic.auth = "basic", basic.user = "admin", basic.password = "s3cret";
    v.push_back({"basic auth", basic, "h264|video|640|360\n"});
    auto digest = opt("h265", 640, 480);
    digest.auth = "digest", digest.user = "admin", digest.password = "p@ss:w0rd";
    v.push_back({"digest auth", digest, "hevc|video|640|480\n"});
    return v;
}

}  // namespace

TEST(RtspPeer, ServesEveryVariantWithItsCodecAndSize) {
    auto vs = variants();
    std::vector<std::future<tarvo::Result<std::unique_ptr<RtspServer>>>> starting;
    for (auto& v : vs) starting.push_back(std::async(std::launch::async, [o = v.options] { return RtspServer::start(o); }));
    std::vector<std::unique_ptr<RtspServer>> servers;
    for (size_t i = 0; i < vs.size(); ++i) {
        auto r = starting[i].get();
        ASSERT_TRUE(r.ok()) << vs[i].name << ": " << r.error().text();
        servers.push_back(std::move(r).value());
    }

    std::vector<std::future<Probe>> probes;
    for (auto& s : servers)
        probes.push_back(std::async(std::launch::async, [u = s->url_with_credentials(2, 1)] { return ffprobe(u); }));
    for (size_t i = 0; i < vs.size(); ++i) {
        Probe p = probes[i].get();
        EXPECT_EQ(p.status, 0) << vs[i].name << ": " << p.out;
        EXPECT_EQ(p.out, vs[i].expected) << vs[i].name;
    }
}

TEST(RtspPeer, RejectsWrongOrMissingCredentials) {
    for (const char* method : {"basic", "digest"}) {
        RtspServerOptions o;
        o.auth = method, o.user = "admin", o.password = "right";
        auto s = RtspServer::start(o);
        ASSERT_TRUE(s.ok()) << s.error().text();
        auto& server = **s;
        std::string with_wrong = "rtsp://admin:wrong@127.0.0.1:" + std::to_string(server.port()) + "/cam/realmonitor";
        for (const auto& url : {server.url(), with_wrong}) {
            Probe p = ffprobe(url);
            EXPECT_NE(p.status, 0) << method << " " << url;
            EXPECT_THAT(p.out, HasSubstr("401")) << method;
        }
    }
}

TEST(RtspPeer, CountsLiveConnections) {
    auto s = RtspServer::start({});
    ASSERT_TRUE(s.ok()) << s.error().text();
    auto& server = **s;
    EXPECT_EQ(server.connections(), 0);

    int a = connect_loopback(server.port());
    int b = connect_loopback(server.port());
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_TRUE(server.wait_connections(2, std::chrono::seconds(30)));
    ::close(a);
    EXPECT_TRUE(server.wait_connections(1, std::chrono::seconds(30)));
    ::close(b);
    EXPECT_TRUE(server.wait_connections(0, std::chrono::seconds(30)));
    EXPECT_EQ(server.connections_opened(), 2);

    Probe p = ffprobe(server.url());
    EXPECT_EQ(p.status, 0) << p.out;
    EXPECT_TRUE(server.wait_connections(0, std::chrono::seconds(30)));
    EXPECT_EQ(server.connections_opened(), 3);
}

// The status line of the answer to a DESCRIBE of `url` on a connection of
// its own, closed right after; empty when none came within 30 s.
std::string describe_status(uint16_t port, const std::string& url) {
    int fd = connect_loopback(port);
    if (fd < 0) return "";
    const std::string request = "DESCRIBE " + url + " RTSP/1.0\r\nCSeq: 1\r\nAccept: application/sdp\r\n\r\n";
    std::string answer;
    if (::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
        pollfd pfd{fd, POLLIN, 0};
        char buf[1024];
        while (answer.find("\r\n") == std::string::npos && ::poll(&pfd, 1, 30000) == 1) {
            ssize_t got = ::read(fd, buf, sizeof buf);
            if (got <= 0) break;
            answer.append(buf, static_cast<size_t>(got));
        }
    }
    ::close(fd);
    return answer.substr(0, answer.find("\r\n"));
}

// A client that asks right after another left (a probe after a probe) gets
// the stream, not "503" while the last pipeline is still being torn down.
TEST(RtspPeer, AnswersADescribeRightAfterTheLastClientLeft) {
    auto s = RtspServer::start({.width = 160, .height = 120});
    ASSERT_TRUE(s.ok()) << s.error().text();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(describe_status((*s)->port(), (*s)->url()), "RTSP/1.0 200 OK") << i;
}

TEST(RtspPeer, RestartsOnTheSamePortDroppingClients) {
    auto s = RtspServer::start({});
    ASSERT_TRUE(s.ok()) << s.error().text();
    auto& server = **s;
    uint16_t port = server.port();
    int client = connect_loopback(port);
    ASSERT_GE(client, 0);
    ASSERT_TRUE(server.wait_connections(1, std::chrono::seconds(30)));

    server.stop();
    EXPECT_FALSE(server.running());
    EXPECT_EQ(server.connections(), 0);
    // The client sees its connection end.
    pollfd pfd{client, POLLIN, 0};
    ASSERT_EQ(::poll(&pfd, 1, 10000), 1);
    char c;
    EXPECT_LE(::read(client, &c, 1), 0);
    ::close(client);
    EXPECT_LT(connect_loopback(port), 0);

    RtspServerOptions h265;
    h265.codec = "h265";
    h265.width = 320, h265.height = 240;
    auto r = server.restart(h265);
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(server.port(), port);
    Probe p = ffprobe(server.url());
    EXPECT_EQ(p.out, "hevc|video|320|240\n");
}

TEST(RtspPeer, StartFailureCarriesTheServersMessage) {
    RtspServerOptions o;
    o.codec = "vp9";
    auto s = RtspServer::start(o);
    ASSERT_FALSE(s.ok());
    EXPECT_THAT(s.error().text(), HasSubstr("rtsp test server exited before listening"));
    EXPECT_THAT(s.error().text(), HasSubstr("vp9"));

    // A port already taken by a listener.
    auto silent = SilentServer::start();
    ASSERT_TRUE(silent.ok());
    RtspServerOptions taken;
    taken.port = (*silent)->port();
    auto t = RtspServer::start(taken);
    ASSERT_FALSE(t.ok());
    EXPECT_THAT(t.error().text(), HasSubstr("cannot listen on 127.0.0.1:" + std::to_string(taken.port)));
}

TEST(SilentPeer, AcceptsAndNeverAnswers) {
    auto s = SilentServer::start();
    ASSERT_TRUE(s.ok()) << s.error().text();
    int fd = connect_loopback((*s)->port());
    ASSERT_GE(fd, 0);
    const char req[] = "OPTIONS rtsp://127.0.0.1/ RTSP/1.0\r\nCSeq: 1\r\n\r\n";
    ASSERT_EQ(::write(fd, req, sizeof req - 1), static_cast<ssize_t>(sizeof req - 1));
    pollfd pfd{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&pfd, 1, 500), 0);
    EXPECT_EQ((*s)->accepted(), 1);
    ::close(fd);
}

TEST(RefusedPort, RefusesEveryConnection) {
    uint16_t port = refused_port();
    ASSERT_NE(port, 0);
    EXPECT_EQ(refused_port(), port);
    EXPECT_LT(connect_loopback(port), 0);
    EXPECT_EQ(errno, ECONNREFUSED);
}
