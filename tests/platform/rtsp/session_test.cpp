// The session against a scripted peer: what real cameras do that the
// GStreamer server does not.
#include "platform/rtsp/session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/auth/auth.h"
#include "platform/auth/base64.h"
#include "platform/auth/md5.h"
#include "platform/rtsp/bitwriter.h"
#include "platform/rtsp/fake_server.h"
#include "platform/rtsp/run.h"
#include "support/eventually.h"

namespace tarvo::rtsp {
namespace {

namespace asio = boost::asio;
using asio::awaitable;
using testing::FakeConnection;
using testing::FakeServer;
using testing::Loop;
using testing::rtp_packet;

// Video is stream 0 and audio stream 1. The fmtp line is left out, so the description gives the
// video no parameter sets, and the control values are relative, to be joined to a base URL.
const char* kSdp =
    "v=0\r\ns=cam\r\na=control:*\r\n"
    "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:trackID=0\r\n"
    "m=audio 0 RTP/AVP 8\r\na=control:trackID=1\r\n";

// DESCRIBE, SETUP and PLAY answered plainly; returns the SETUP request.
std::optional<Message> handshake(FakeConnection& c, std::string session = "S1;timeout=60",
                                 std::string transport = "RTP/AVP/TCP;unicast;interleaved=0-1") {
    auto d = c.read();
    if (!d) return std::nullopt;
    c.reply(*d, "200 OK", {"Content-Base: rtsp://127.0.0.1/cam/realmonitor?channel=1&subtype=0/", "Content-Type: application/sdp"}, kSdp);
    auto s = c.read();
    if (!s) return std::nullopt;
    // The timeout is given here and not in the PLAY reply, so the keep-alive tests also need the
    // session to hold on to it when PLAY answers with a bare id.
    c.reply(*s, "200 OK", {"Session: " + session, "Transport: " + transport});
    auto p = c.read();
    if (!p) return std::nullopt;
    c.reply(*p, "200 OK", {"Session: S1"});
    return s;
}

// Tells three endings apart: error holds text after a failure, ended is set when the server
// finished cleanly, and with neither the item limit was reached.
struct Collected {
    std::string error;
    bool ended = false;
    std::vector<Item> items;
};

// Sets up stream 0 only, starts it and gathers items. With max_items 0 it stops right after PLAY,
// which suits tests that need just a running session.
Collected collect(Loop& loop, Session& s, size_t max_items) {
    return loop.run([&](asio::any_io_executor) -> awaitable<Collected> {
        Collected out;
        if (auto r = co_await s.setup(0); !r) {
            out.error = r.error().text();
            co_return out;
        }
        if (auto r = co_await s.play(); !r) {
            out.error = r.error().text();
            co_return out;
        }
        while (out.items.size() < max_items) {
            auto item = co_await s.next();
            if (!item) {
                out.error = item.error().text();
                co_return out;
            }
            // next() answers on two levels: a false result is a failure, while a good result
            // holding nothing is the end of the stream.
            if (!*item) {
                out.ended = true;
                co_return out;
            }
            out.items.push_back(std::move(**item));
        }
        co_return out;
    });
}

// The references captured here stay valid because run() returns only once the coroutine is done.
// The session works on the loop's executor, so each test declares its Loop before the session and
// thereby destroys it after.
Result<std::unique_ptr<Session>> describe(Loop& loop, const std::string& url, SessionOptions o = {}) {
    return loop.run([&](asio::any_io_executor ex) { return Session::describe(ex, url, o); });
}

TEST(RtspSession, DigestWithQopAndNoCredentialsOnTheWire) {
    std::string seen_setup_url;
    bool all_authorised = true;
    FakeServer server([&](FakeConnection& c) {
        auto first = c.read();
        if (!first) return;
        // Both schemes are offered and Basic comes first; the checks below look for a cnonce, so
        // the session has to pick Digest.
        c.reply(*first, "401 Unauthorized",
                {R"(WWW-Authenticate: Basic realm="cam")",
                 R"(WWW-Authenticate: Digest realm="cam", nonce="n0nce", qop="auth", opaque="op")"});
        // Three requests follow the challenge: the repeated DESCRIBE, SETUP and PLAY. Each must
        // carry its own valid Authorization header.
        for (int i = 0; i < 3; ++i) {
            auto req = c.read();
            if (!req) return;
            auto authz = req->header("Authorization");
            // check the response value against our own computation
            auth::Challenge ch{auth::Challenge::Scheme::Digest, "cam", "n0nce", "op", "", true};
            std::string a = authz ? std::string(*authz) : "";
            auto cn = a.find("cnonce=\"");
            // This cannot match inside "cnonce=", where an "e" stands between "nc" and the equals
            // sign.
            auto nc = a.find("nc=");
            if (!authz || cn == std::string::npos || nc == std::string::npos) {
                all_authorised = false;
            } else {
                // The 8 is the length of cnonce=" and the value runs to the next quote; nc below
                // is eight digits without quotes.
                std::string cnonce = a.substr(cn + 8, a.find('"', cn + 8) - cn - 8);
                std::string ncv = a.substr(nc + 3, 8);
                // The password hashed is pa:ss, the decoded form of pa%3Ass in the URL.
                std::string ha1 = auth::md5_hex("admin:cam:pa:ss");
                // The URI comes from the request line, so the hash must cover the very URL that
                // request was sent to; DESCRIBE and SETUP differ in it.
                std::string ha2 = auth::md5_hex(req->method + ":" + req->uri);
                std::string want = auth::md5_hex(ha1 + ":n0nce:" + ncv + ":" + cnonce + ":auth:" + ha2);
                if (a.find("response=\"" + want + "\"") == std::string::npos) all_authorised = false;
            }
            if (req->method == "DESCRIBE") {
                // The trailing slash makes the base a directory, so trackID=0 resolves to the
                // server's URL plus "/trackID=0", as checked after the run.
                c.reply(*req, "200 OK", {"Content-Base: " + req->uri + "/", "Content-Type: application/sdp"}, kSdp);
            } else if (req->method == "SETUP") {
                seen_setup_url = req->uri;
                c.reply(*req, "200 OK", {"Session: S1", "Transport: RTP/AVP/TCP;interleaved=0-1"});
            } else {
                c.reply(*req, "200 OK", {"Session: S1"});
            }
        }
        // Keeps the connection open until the client sends something more or leaves.
        c.read();
    });
    Loop loop;
    std::string url = server.url();
    url.insert(7, "admin:pa%3Ass@");  // credentials in the URL
    auto s = describe(loop, url);
    ASSERT_TRUE(s) << s.error().text();
    auto got = collect(loop, **s, 0);
    EXPECT_EQ(got.error, "");
    // Assigning an error destroys the session now and not at the end of the test, so what it sends
    // on leaving is also covered by the checks on the raw bytes.
    s = Result<std::unique_ptr<Session>>(Error("dropped"));
    EXPECT_TRUE(all_authorised);
    EXPECT_EQ(seen_setup_url, server.url() + "/trackID=0");
    std::string raw = server.raw();
    EXPECT_EQ(raw.find("pa:ss"), std::string::npos);
    // A Digest header may name the user, but "admin:" would mean that the URL's log-in part was
    // sent along.
    EXPECT_EQ(raw.find("admin:"), std::string::npos);
    EXPECT_NE(raw.find("User-Agent: Tarvo"), std::string::npos);
}

// The script answers one request per connection and returns, so the second try, with credentials,
// has to open a new connection.
TEST(RtspSession, AuthenticationFailureAndServerThatClosesAfter401) {
    FakeServer server([](FakeConnection& c) {
        auto req = c.read();
        if (!req) return;
        // first connection: challenge and close; second: refuse again
        c.reply(*req, "401 Unauthorized", {R"(WWW-Authenticate: Basic realm="x")", "Connection: close"});
    });
    Loop loop;
    auto s = describe(loop, server.url(), {.creds = Credentials{"u", "hunter2"}});
    ASSERT_FALSE(s);
    // The whole text is compared, which also shows that the password is not part of it.
    EXPECT_EQ(s.error().text(), "RTSP DESCRIBE: 401 Unauthorized");
    // One connection for the challenge and one for the answer to it; a second refusal must not
    // lead to a third.
    EXPECT_EQ(server.accepted(), 2);
}

TEST(RtspSession, CredentialsThatCouldSplitARequestAreRefusedBeforeConnecting) {
    // Asks for a log-in on every request: any connection would carry one.
    FakeServer server([](FakeConnection& c) {
        while (auto req = c.read()) c.reply(*req, "401 Unauthorized", {R"(WWW-Authenticate: Basic realm="x")"});
    });
    auto in_url = [&](const std::string& userinfo) {
        std::string url = server.url();
        url.insert(7, userinfo + "@");
        return url;
    };
    struct Case {
        const char* name;
        std::string url;
        std::optional<Credentials> creds;
    };
    // Strings with a NUL are given an explicit length, 6 for "ad\0min" and 3 for "p\0w"; without
    // it they would end at the NUL and test nothing.
    const Case cases[] = {
        {"CR LF in the user", server.url(), Credentials{"admin\r\nX-Evil: 1", "pw"}},
        {"LF in the user", server.url(), Credentials{"admin\n", "pw"}},
        {"NUL in the user", server.url(), Credentials{std::string("ad\0min", 6), "pw"}},
        {"CR in the password", server.url(), Credentials{"admin", "pw\r"}},
        {"LF in the password", server.url(), Credentials{"admin", "\npw"}},
        {"NUL in the password", server.url(), Credentials{"admin", std::string("p\0w", 3)}},
        {"escaped CR LF in the URL's user", in_url("admin%0D%0AX-Evil:pw"), std::nullopt},
        {"escaped NUL in the URL's password", in_url("admin:p%00w"), std::nullopt},
    };
    Loop loop;
    for (const auto& c : cases) {
        auto s = describe(loop, c.url, {.creds = c.creds});
        ASSERT_FALSE(s) << c.name;
        // One fixed text serves both sources of credentials and does not repeat the refused value.
        EXPECT_EQ(s.error().text(), "credenciais RTSP inválidas: usuário ou senha com caracteres não permitidos")
            << c.name;
    }
    // The count covers all the cases together: the refusal has to come before a connection is
    // opened, not merely before a request is written.
    EXPECT_EQ(server.accepted(), 0);
    EXPECT_EQ(server.raw(), "");
}

TEST(RtspSession, ItemsKeepAliveAndCleanEnd) {
    std::vector<std::string> methods;
    FakeServer server([&](FakeConnection& c) {
        // The server chooses channels 4 and 5, so the session must sort packets by the Transport
        // reply and not by an assumed 0 and 1.
        if (!handshake(c, "S1;timeout=1", "RTP/AVP/TCP;unicast;interleaved=4-5")) return;
        // Requests are answered on a second thread because this one is busy sending media at a
        // fixed pace.
        std::thread reader([&] {
            while (auto r = c.read()) {
                // The session's answer to the server's own OPTIONS also arrives here; it is not a
                // request and gets no reply.
                if (r->response) continue;
                methods.push_back(r->method);
                // Refusing GET_PARAMETER makes the session fall back to OPTIONS for its later
                // keep-alives.
                c.reply(*r, r->method == "GET_PARAMETER" ? "405 Method Not Allowed" : "200 OK");
            }
        });
        uint16_t seq = 0;
        for (int i = 0; i < 25; ++i) {  // 2.5 s of data
            // 0x65 starts an IDR slice, hence random_access on each frame. The marker is set, so
            // every packet is a complete frame.
            c.interleaved(4, rtp_packet(seq++, 3600 * i, true, {0x65, 0x88, static_cast<uint8_t>(i)}));
            // Packet i = 3 had number 3 and seq is now 4; the jump to 6 leaves 4 and 5 missing
            // just before frame i = 4.
            if (i == 3) seq += 2;       // two packets lost
            // An RTCP packet on the second channel of the pair, which is to come out as an Rtcp
            // item.
            if (i == 5) c.interleaved(5, {0x80, 200, 0, 6, 0, 0, 0, 0});
            if (i == 6) c.interleaved(9, {1, 2, 3});  // never set up
            if (i == 7) c.send("OPTIONS * RTSP/1.0\r\nCSeq: 77\r\n\r\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        c.shutdown();
        // The thread uses c and methods by reference, and destroying a joinable std::thread ends
        // the program, so it must be joined before the script returns.
        reader.join();
    });
    Loop loop;
    auto s = describe(loop, server.url());
    ASSERT_TRUE(s) << s.error().text();
    // The limit is far above the 27 packets sent, so collecting stops at the end of the stream.
    auto got = collect(loop, **s, 1000);
    EXPECT_EQ(got.error, "");
    EXPECT_TRUE(got.ended);
    size_t frames = 0, rtcp = 0, unknown = 0;
    uint32_t loss = 0;
    for (const auto& item : got.items) {
        if (auto* f = std::get_if<VideoFrame>(&item)) {
            ++frames;
            loss += f->loss;
            EXPECT_TRUE(f->random_access);
            // The 3 payload bytes and 4 more put in front of them.
            EXPECT_EQ(f->data.size(), 7u);
        } else {
            // std::get throws if the item is neither of the two kinds, so an unexpected one cannot
            // pass unnoticed.
            auto& o = std::get<OtherItem>(item);
            if (o.kind == OtherItem::Kind::Rtcp) ++rtcp;
            if (o.kind == OtherItem::Kind::UnknownChannel) ++unknown;
        }
    }
    EXPECT_EQ(frames, 24u);  // the frame after the gap is dropped
    // The frame after the gap is not delivered, so its count of 2 has to be carried over to a
    // frame that is.
    EXPECT_EQ(loss, 2u);
    EXPECT_EQ(rtcp, 1u);
    EXPECT_EQ(unknown, 1u);
    // keep-alive every 0.5 s: GET_PARAMETER refused, then OPTIONS
    s = Result<std::unique_ptr<Session>>(Error("dropped"));
    // A timeout of 1 s gives one keep-alive each half second, so 2.5 s of data has room for more
    // than three; the margin is for slow machines. The assertion also guards the indexes below.
    ASSERT_GE(methods.size(), 3u);
    EXPECT_EQ(methods[0], "GET_PARAMETER");
    EXPECT_EQ(methods[1], "OPTIONS");
    EXPECT_EQ(methods[2], "OPTIONS");
    // The refusal is remembered: GET_PARAMETER is not tried again after the first 405.
    EXPECT_EQ(std::count(methods.begin(), methods.end(), "GET_PARAMETER"), 1);
    // the server's own OPTIONS request was answered
    EXPECT_NE(server.raw().find("RTSP/1.0 200 OK\r\nCSeq: 77"), std::string::npos);
}

TEST(RtspSession, KeepAliveWhileTheServerSendsNothing) {
    // Atomic because the reader thread counts while the script and the test read the value.
    std::atomic<int> keepalives{0};
    FakeServer server([&](FakeConnection& c) {
        if (!handshake(c, "S1;timeout=1")) return;
        std::thread reader([&] {
            while (auto r = c.read()) {
                if (r->method == "GET_PARAMETER") ++keepalives;
                // GET_PARAMETER is accepted here, so the session has no reason to change to
                // OPTIONS.
                if (!r->response) c.reply(*r, "200 OK");
            }
        });
        // Silent until two keep-alives came (one every 0.5 s; a loaded
        // machine may send them late).
        tarvo::testing::eventually([&] { return keepalives.load() >= 2; }, std::chrono::seconds(30));
        c.shutdown();
        reader.join();
    });
    Loop loop;
    auto s = describe(loop, server.url());
    ASSERT_TRUE(s) << s.error().text();
    // No packet ever arrives, so the session sits in next() the whole time and has to send its
    // keep-alives while that wait is pending.
    auto got = collect(loop, **s, 10);
    EXPECT_EQ(got.error, "");
    EXPECT_TRUE(got.ended);
    EXPECT_TRUE(got.items.empty());
    EXPECT_GE(keepalives.load(), 2);  // every 0.5 s
}

TEST(RtspSession, DescribeFollowsARedirect) {
    // Declared before the server that redirects to it, because that one's script asks for its URL.
    FakeServer target([](FakeConnection& c) {
        // There is no Content-Base in this reply; the description must be accepted without it.
        if (auto d = c.read()) c.reply(*d, "200 OK", {"Content-Type: application/sdp"}, kSdp);
        c.read();
    });
    FakeServer first([&](FakeConnection& c) {
        if (auto d = c.read()) c.reply(*d, "302 Moved Temporarily", {"Location: " + target.url("/other/stream")});
        c.read();
    });
    Loop loop;
    auto s = describe(loop, first.url());
    ASSERT_TRUE(s) << s.error().text();
    EXPECT_EQ((*s)->streams().size(), 2u);
    EXPECT_NE(target.raw().find("DESCRIBE " + target.url("/other/stream") + " RTSP/1.0"), std::string::npos);
    // Each reply sends the client back to the URL it just asked for, so only a limit on the
    // client's side ends the exchange.
    FakeServer self_redirect([&](FakeConnection& c) {
        while (auto d = c.read()) c.reply(*d, "301 Moved", {"Location: " + d->uri});
    });
    auto endless = describe(loop, self_redirect.url());
    ASSERT_FALSE(endless);
    // When the limit is reached, the last redirect is reported like any other failed status.
    EXPECT_EQ(endless.error().text(), "RTSP DESCRIBE: 301 Moved");
}

TEST(RtspSession, TeardownSentWhenDropped) {
    // Declared before the server so that it is still there while the script writes to it during
    // the server's shutdown.
    std::optional<Message> last;
    std::optional<FakeServer> server;
    server.emplace([&](FakeConnection& c) {
        if (!handshake(c)) return;
        while (auto r = c.read()) last = r;
    });
    Loop loop;
    {
        // The session is destroyed at the end of this block and the loop is not run again, so
        // TEARDOWN has to go out without further help from the io_context.
        auto s = describe(loop, server->url());
        ASSERT_TRUE(s) << s.error().text();
        auto got = collect(loop, **s, 0);
        EXPECT_EQ(got.error, "");
    }
    server.reset();  // waits for the connection to end
    ASSERT_TRUE(last);
    EXPECT_EQ(last->method, "TEARDOWN");
    // The bare id is expected, without the ";timeout=60" that came with it in the SETUP reply.
    EXPECT_EQ(last->header("Session"), "S1");
}

TEST(RtspSession, HostileAndBrokenServers) {
    struct Case {
        const char* name;
        std::function<void(FakeConnection&)> script;
        const char* want;  // in the error text
    };
    // The "huge body" server sends headers only, so the error must come from the announced length
    // and not from counting bytes received.
    const Case cases[] = {
        {"huge body", [](FakeConnection& c) { if (auto r = c.read()) c.send("RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Length: 900000000\r\n\r\n"); }, "longo demais"},
        {"endless header", [](FakeConnection& c) {
             if (!c.read()) return;
             c.send("RTSP/1.0 200 OK\r\nCSeq: 1\r\n");
             std::string line = "X-Junk: " + std::string(2000, 'j') + "\r\n";
             // Up to 2000 lines of 2010 bytes, about 4 MB with no blank line. The loop stops early
             // once sending fails because the client has left.
             for (int i = 0; i < 2000 && c.send(line); ++i) {}
         }, "longo demais"},
        {"closes without answering", [](FakeConnection& c) { if (c.read()) c.close(); }, "encerrada"},
        {"not RTSP", [](FakeConnection& c) { if (c.read()) c.send("HTTP/1.1 400 Bad Request\r\n\r\n"); }, "inválida"},
        {"not found", [](FakeConnection& c) { if (auto r = c.read()) c.reply(*r, "404 Stream Not Found"); }, "RTSP DESCRIBE: 404 Stream Not Found"},
    };
    for (const auto& c : cases) {
        // A new server and loop for each case, so that one broken connection cannot affect the
        // next.
        FakeServer server(c.script);
        Loop loop;
        auto s = describe(loop, server.url());
        ASSERT_FALSE(s) << c.name;
        EXPECT_NE(s.error().text().find(c.want), std::string::npos) << c.name << ": " << s.error().text();
    }
}

TEST(RtspSession, SetupErrorsAndInterruptedStream) {
    FakeServer server([](FakeConnection& c) {
        auto d = c.read();
        if (!d) return;
        c.reply(*d, "200 OK", {"Content-Type: application/sdp"}, kSdp);
        auto s = c.read();
        if (!s) return;
        // The reply has no Transport header; the session is still expected to go on and to take
        // channel 0 as its video.
        c.reply(*s, "200 OK", {"Session: S9"});
        auto p = c.read();
        if (!p) return;
        c.reply(*p, "200 OK");
        // The frame header announces 0x0100 = 256 bytes on channel 0, and only the 7 of "partial"
        // follow. The explicit length keeps the NUL bytes.
        c.send(std::string("$\x00\x01\x00", 4) + "partial");  // cut inside a packet
        c.close();
    });
    Loop loop;
    auto s = describe(loop, server.url());
    ASSERT_TRUE(s) << s.error().text();
    // The description has two streams, so index 7 does not exist. The script would answer any
    // SETUP with 200, so the refusal must come from the session itself.
    auto bad = loop.run([&](asio::any_io_executor) { return (*s)->setup(7); });
    EXPECT_FALSE(bad);
    // The same session is used again: a refused index must leave it fit for a proper setup.
    auto got = collect(loop, **s, 10);
    // A connection cut inside a packet is a failure, unlike one that closes between packets.
    EXPECT_FALSE(got.ended);
    EXPECT_NE(got.error.find("no meio"), std::string::npos) << got.error;
}

// A description of 640x480 H.264 and parameter sets for another picture size.
struct ParameterSets {
    std::vector<uint8_t> sps = testing::h264_sps({.width_mbs = 40, .height_units = 30});
    std::vector<uint8_t> pps = testing::h264_pps(0);
    std::vector<uint8_t> sps_1280x720 = testing::h264_sps({.width_mbs = 80, .height_units = 45});

    // Only the 640x480 set is described; the 1280x720 one can reach the session through the stream
    // alone.
    std::string sdp() const {
        auto b64 = [](const std::vector<uint8_t>& v) { return auth::base64_encode(std::string(v.begin(), v.end())); };
        return "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 sprop-parameter-sets=" + b64(sps) + "," +
               b64(pps) + "\r\n";
    }
    // STAP-A of `s`, the PPS and an IDR slice.
    std::vector<uint8_t> stap(const std::vector<uint8_t>& s) const {
        std::vector<uint8_t> p;
        // The exact final size: the type byte and a 2-byte length, the SPS, a 2-byte length, the
        // PPS, and 4 bytes for the slice with its length.
        p.reserve(3 + s.size() + 2 + pps.size() + 4);
        // 0x18 is NAL type 24, STAP-A. Each unit inside it follows its size in two bytes, high
        // byte first.
        p.insert(p.end(), {0x18, static_cast<uint8_t>(s.size() >> 8), static_cast<uint8_t>(s.size())});
        p.insert(p.end(), s.begin(), s.end());
        // The high byte is fixed at 0, so the PPS must stay below 256 bytes.
        p.insert(p.end(), {0, static_cast<uint8_t>(pps.size())});
        p.insert(p.end(), pps.begin(), pps.end());
        p.insert(p.end(), {0, 2, 0x65, 0x88});
        return p;
    }
};

// DESCRIBE and SETUP answered with `sdp`; gives the PLAY request unanswered.
std::optional<Message> until_play(FakeConnection& c, const std::string& sdp) {
    auto d = c.read();
    if (!d) return std::nullopt;
    c.reply(*d, "200 OK", {"Content-Type: application/sdp"}, sdp);
    auto s = c.read();
    if (!s) return std::nullopt;
    c.reply(*s, "200 OK", {"Session: S1"});
    // Leaving PLAY unanswered lets a test send media before the reply. The result is empty if the
    // client left first.
    return c.read();
}

// (params_changed, width after the frame) of each frame up to `max` or the end.
std::vector<std::pair<bool, int>> frame_params(Loop& loop, Session& s, size_t max) {
    return loop.run([&](asio::any_io_executor) -> awaitable<std::vector<std::pair<bool, int>>> {
        std::vector<std::pair<bool, int>> out;
        // A failure gives an empty list, which the callers notice by comparing contents or size.
        if (!co_await s.setup(0) || !co_await s.play()) co_return out;
        while (out.size() < max) {
            auto item = co_await s.next();
            // An error and a clean end both stop the loop and are not told apart here.
            if (!item || !*item) break;
            // std::get takes video frames only, so scripts used with this helper must not send
            // RTCP or unknown channels.
            auto& f = std::get<VideoFrame>(**item);
            // The width is read straight after each frame, so it shows which parameters were in
            // force when that frame was handed out.
            out.emplace_back(f.params_changed, s.params() ? s.params()->width : 0);
        }
        co_return out;
    });
}

TEST(RtspSession, InBandParameterSetsReplaceTheDescriptions) {
    ParameterSets sets;
    FakeServer server([&](FakeConnection& c) {
        auto p = until_play(c, sets.sdp());
        if (!p) return;
        c.reply(*p, "200 OK");
        c.interleaved(0, rtp_packet(1, 0, true, sets.stap(sets.sps)));              // same as described
        c.interleaved(0, rtp_packet(2, 3600, true, sets.stap(sets.sps_1280x720)));  // new picture size
        // 0x41 starts a slice that is not IDR, with no parameter sets beside it; the size from the
        // previous packet has to stay in force.
        c.interleaved(0, rtp_packet(3, 7200, true, {0x41, 0x9a}));
        c.read();
    });
    Loop loop;
    // by name, through the resolver
    auto s = describe(loop, "rtsp://localhost:" + server.url().substr(std::string("rtsp://127.0.0.1:").size()));
    ASSERT_TRUE(s) << s.error().text();
    ASSERT_TRUE((*s)->streams()[0].params);
    EXPECT_EQ((*s)->streams()[0].params->width, 640);
    EXPECT_FALSE((*s)->params());  // nothing set up yet
    auto got = frame_params(loop, **s, 3);
    // Sets equal to the described ones are no change, the new SPS is flagged once on its own
    // frame, and the plain frame after it keeps 1280.
    EXPECT_EQ(got, (std::vector<std::pair<bool, int>>{{false, 640}, {true, 1280}, {false, 1280}}));
    // The new sets also replace those in the stream's description, which said 480 before.
    EXPECT_EQ((*s)->streams()[0].params->height, 720);
}

TEST(RtspSession, ParameterChangeOfAFrameDroppedForWantOfRoom) {
    ParameterSets sets;
    const int fillers = 400;  // more than the session queues while it waits for a reply
    FakeServer server([&](FakeConnection& c) {
        auto p = until_play(c, sets.sdp());
        if (!p) return;
        uint16_t seq = 0;
        // These frames arrive while the session still waits for the PLAY reply, so it has to queue
        // them or drop them.
        for (; seq < fillers; ++seq) c.interleaved(0, rtp_packet(seq, 3600 * seq, true, {0x41, 0x9a}));
        c.interleaved(0, rtp_packet(seq, 3600 * seq, true, sets.stap(sets.sps_1280x720)));  // finds no room
        ++seq;
        c.reply(*p, "200 OK");
        // The sequence number follows on directly, so no packet was lost on the way; the gap in
        // the frames comes from the full queue alone.
        c.interleaved(0, rtp_packet(seq, 3600 * seq, true, {0x41, 0x9a}));
        c.shutdown();
        c.read();
    });
    Loop loop;
    auto s = describe(loop, server.url());
    ASSERT_TRUE(s) << s.error().text();
    // 400 fillers and two more frames are sent. As some are dropped, the limit of 402 is not
    // reached and the end of the stream stops the loop.
    auto got = frame_params(loop, **s, fillers + 2);
    // Makes sure that got.back() exists and that at least one queued frame is compared before it.
    ASSERT_GT(got.size(), 1u);
    EXPECT_LT(got.size(), static_cast<size_t>(fillers));  // the queue is bounded
    // All but the last must still show 640, although the 1280 set arrived before they were handed
    // out: parameters take effect with the frames, not on arrival.
    for (size_t i = 0; i + 1 < got.size(); ++i) ASSERT_EQ(got[i], (std::pair<bool, int>{false, 640})) << i;
    // the frame after the dropped one tells of the change
    EXPECT_EQ(got.back(), (std::pair<bool, int>{true, 1280}));
    EXPECT_EQ((*s)->streams()[0].params->height, 720);
}

}  // namespace
}  // namespace tarvo::rtsp
