// Random and truncated input for every reader of the RTSP client: no crash,
// no read outside the input, no growth without bound. Deterministic seeds.
// Built a second time with AddressSanitizer and UBSan (test_rtsp_fuzz_asan).
#include <gtest/gtest.h>

#include <chrono>

#include "platform/auth/auth.h"
#include "platform/auth/base64.h"
#include "platform/rtsp/bitwriter.h"
#include "platform/rtsp/depacketizer.h"
#include "platform/rtsp/fake_server.h"
#include "platform/rtsp/message.h"
#include "platform/rtsp/run.h"
#include "platform/rtsp/sdp.h"
#include "platform/rtsp/session.h"
#include "platform/rtsp/sps.h"
#include "platform/rtsp/url.h"
#include "support/mutator.h"

namespace tarvo::rtsp {
namespace {

using Bytes = std::vector<uint8_t>;
using tarvo::testing::Budget;
using tarvo::testing::bytes_of;
using tarvo::testing::Mutator;
using tarvo::testing::text_of;

// Feeds seeded random and mutated bytes to the parsers, the depacketizer and finally whole
// sessions, and checks limits on what comes out. The first tests call the readers directly, some
// only to see that they return. The depacketizer test keeps one object per codec across its
// iterations, so damaged packets also meet state left by earlier ones. The last two tests run a
// scripted server on its own thread and drive a Session on a Loop. Frames taken from the
// depacketizer or from the garbage server go through the check here: bounded in size and made of
// non-empty, well-formed units.
void check_access_unit(const Bytes& au) {
    ASSERT_LE(au.size(), VideoDepacketizer::kMaxAccessUnit);
    auto units = testing::nal_units(au);
    ASSERT_TRUE(units);
    for (const auto& u : *units) ASSERT_FALSE(u.empty());
}

TEST(RtspFuzz, MessageReader) {
    Mutator m(1);
    // The third sample holds NUL bytes, so its length is given explicitly: nine bytes for the
    // frame carrying "hello" plus four for an empty frame make 13. Its text part uses bare LF line
    // ends.
    const std::string samples[] = {
        "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Base: rtsp://h/x/\r\nContent-Length: 10\r\n\r\n0123456789",
        "RTSP/1.0 401 Unauthorized\r\nCSeq: 1\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"n\"\r\n\r\n",
        std::string("$\x00\x00\x05hello$\x01\x00\x00", 13) + "GET_PARAMETER * RTSP/1.0\nCSeq: 3\n\n",
    };
    // The body and header limits are asserted below on each message that parses, so a limit the
    // reader ignored would show up here.
    Limits limits{.line = 256, .header_section = 1024, .headers = 16, .body = 512};
    for (int iter = 0; iter < 20000; ++iter) {
        // Every tenth input is pure noise; the others are damaged copies of a sample, which get
        // further into the parser than noise would.
        Bytes in = iter % 10 == 0 ? m.random(2048) : m.mutate(bytes_of(samples[iter % 3]));
        // read units until the input is used up, as the session does
        size_t off = 0;
        for (int guard = 0; guard < 10000 && off < in.size(); ++guard) {
            auto r = parse_unit(std::span<const uint8_t>(in).subspan(off), limits);
            // Stops at a malformed unit as well as at an incomplete one, since no more bytes will
            // come.
            if (!r || !*r) break;
            // Each unit must use up at least one byte, or the session's read loop would spin, and
            // no more than was there, or the next subspan() would start past the end.
            ASSERT_GT((*r)->consumed, 0u);
            ASSERT_LE((*r)->consumed, in.size() - off);
            if (auto* msg = std::get_if<Message>(&(*r)->unit)) {
                ASSERT_LE(msg->body.size(), limits.body);
                ASSERT_LE(msg->headers.size(), limits.headers);
                (void)msg->cseq();
                if (auto s = msg->header("Session")) parse_session_header(*s);
                auth::pick_challenge(msg->all("WWW-Authenticate"));
            }
            off += (*r)->consumed;
        }
    }
}

TEST(RtspFuzz, SdpAndParameterSets) {
    Mutator m(2);
    auto sps = testing::h264_sps({.profile = 100, .width_mbs = 120, .height_units = 68, .crop_bottom = 4, .scaling_matrix = true});
    auto hsps = testing::h265_sps({.width = 1920, .height = 1088, .conf_bottom = 4, .sub_layers_minus1 = 2});
    // One audio section and two video sections, so that mutations can hit the H.264 and the H.265
    // parameter set attributes as well as the plain lines between them.
    std::string sdp = "v=0\r\ns=x\r\na=control:*\r\nm=audio 0 RTP/AVP 8\r\na=control:a\r\n"
                      "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=fmtp:96 packetization-mode=1;sprop-parameter-sets=" +
                      auth::base64_encode(text_of(sps)) + "," + auth::base64_encode(text_of(testing::h264_pps(0))) +
                      "\r\na=control:v\r\nm=video 0 RTP/AVP 97\r\na=rtpmap:97 H265/90000\r\na=fmtp:97 sprop-vps=" +
                      auth::base64_encode(text_of(testing::h265_vps(0))) + ";sprop-sps=" + auth::base64_encode(text_of(hsps)) +
                      ";sprop-pps=" + auth::base64_encode(text_of(testing::h265_pps(0))) + "\r\n";
    for (int iter = 0; iter < 5000; ++iter) {
        auto text = text_of(iter % 10 == 0 ? m.random(1024) : m.mutate(bytes_of(sdp)));
        auto sd = parse_sdp(text);
        ASSERT_LE(sd.streams.size(), 64u);
        for (const auto& s : sd.streams) {
            // A stream carries params only if its picture is within the limits; one with params
            // must therefore not be marked refused too.
            if (s.params) {
                ASSERT_GT(s.params->width, 0);
                ASSERT_LE(s.params->width, kMaxPictureSide);
                ASSERT_GT(s.params->height, 0);
                ASSERT_LE(s.params->height, kMaxPictureSide);
                ASSERT_LE(int64_t{s.params->width} * s.params->height, kMaxPictureArea);
                ASSERT_FALSE(s.refused);
            }
            resolve_control("rtsp://h/x", s.control);
        }
    }
    // Pictures of any size: taken within the limits, refused beyond them.
    for (int iter = 0; iter < 5000; ++iter) {
        // Odd iterations draw the width from the narrower range, and those not divisible by 3 do
        // so for the height. Iteration 1 narrows both and iteration 6 neither, which mixes sizes
        // on both sides of the limits.
        int w_mbs = 1 + static_cast<int>(m.below(iter % 2 ? 1200 : 5000));
        int h_units = 1 + static_cast<int>(m.below(iter % 3 ? 1200 : 5000));
        // 64-bit because a product of two sides can pass 32 bits: 65536 x 65536 is 2^32.
        int64_t w = int64_t{w_mbs} * 16, h = int64_t{h_units} * 16;
        auto info = parse_h264_sps(testing::h264_sps({.width_mbs = w_mbs, .height_units = h_units}));
        // An oversized picture still parses; the refusal is reported inside the result, not as a
        // parse failure.
        ASSERT_TRUE(info);
        bool too_large = w > kMaxPictureSide || h > kMaxPictureSide || w * h > kMaxPictureArea;
        ASSERT_EQ(info->refused.has_value(), too_large) << w << "x" << h;
        if (!too_large) {
            ASSERT_EQ(int64_t{info->width} * info->height, w * h);
        }
    }
    for (int iter = 0; iter < 20000; ++iter) {
        // a and b are also handed to the readers of the other parameter sets below, so those see
        // input of the wrong kind.
        Bytes a = iter % 4 == 0 ? m.random(64) : m.mutate(sps);
        Bytes b = iter % 4 == 0 ? m.random(64) : m.mutate(hsps);
        (void)parse_h264_sps(a);
        (void)parse_h265_sps(b);
        (void)h264_pps_id(a);
        (void)h265_pps_id(b);
        (void)auth::base64_decode(text_of(a));
    }
}

TEST(RtspFuzz, UrlsAndChallenges) {
    Mutator m(3);
    const std::string url = "rtsp://admin:pw@192.168.0.10:554/cam/realmonitor?channel=1&subtype=0";
    // A password with an unescaped slash, an IPv6 host and further @ signs after the host: places
    // where a search for the end of the credentials can go wrong.
    const std::string spilled = "rtsp://admin:12/pw@[fe80::1]:554/live@x?a=b@c.d#e";
    const std::string challenge = R"(Digest realm="r", nonce="abc", qop="auth,auth-int", opaque="o", algorithm=MD5)";
    for (int iter = 0; iter < 5000; ++iter) {
        auto u = text_of(m.mutate(bytes_of(url)));
        (void)parse_target(u);
        redact_url(u);
        (void)password_cut_by(u);
        (void)password_cut_by(text_of(m.mutate(bytes_of(spilled))));
        resolve_control(u, text_of(m.mutate(bytes_of("trackID=1"))));
        auto c = auth::parse_challenge(text_of(m.mutate(bytes_of(challenge))));
        // Mutation may leave no usable challenge; only one that parsed gets as far as computing an
        // authorization, with its damaged fields.
        if (c) auth::Authenticator(*c, {"u", "p"}).authorization("DESCRIBE", u);
    }
}

TEST(RtspFuzz, InterleavedRtpIntoDepacketizers) {
    Mutator m(4);
    for (const char* codec : {"h264", "h265"}) {
        VideoDepacketizer d(codec, std::nullopt);
        uint16_t seq = 0;
        uint32_t ts = 0;
        bool h265 = std::string(codec) == "h265";
        // Some seconds on an idle machine, minutes on a saturated one.
        const Budget budget(std::chrono::seconds(100));
        // Ends at the iteration count or when the time budget runs out, whichever comes first, so
        // a slow machine does less work instead of failing.
        for (int iter = 0; iter < 60000 && budget.left(); ++iter) {
            Bytes payload;
            switch (m.below(5)) {
            case 0: payload = m.random(1400); break;
            case 1:  // fragment with random S/E bits
                // The mask keeps the two top bits random and the OR fixes the low ones, so starts,
                // middles and ends of fragments come in any order over the same unit type.
                payload = h265 ? Bytes{0x62, 0x01, static_cast<uint8_t>((m.byte() & 0xc0) | 1)}
                               : Bytes{0x7c, static_cast<uint8_t>((m.byte() & 0xc0) | 5)};
                { auto r = m.random(1400); payload.insert(payload.end(), r.begin(), r.end()); }
                break;
            case 2:  // aggregate with random lengths
                payload = h265 ? Bytes{0x60, 0x01} : Bytes{0x18};
                for (int k = 0; k < 4; ++k) {
                    auto r = m.random(40);
                    // One length in four is drawn from the whole 16-bit range regardless of the
                    // bytes that follow. With 40 bytes present and a length of 5000, the reader
                    // must notice that the unit runs past the packet.
                    size_t len = m.below(4) == 0 ? m.below(65536) : r.size();
                    payload.push_back(static_cast<uint8_t>(len >> 8));
                    payload.push_back(static_cast<uint8_t>(len));
                    payload.insert(payload.end(), r.begin(), r.end());
                }
                break;
            case 3:  // parameter sets, possibly broken
                payload = h265 ? m.mutate(testing::h265_sps({})) : m.mutate(testing::h264_sps({}));
                break;
            default:
                // These small units contain 00 00 03 or 00 00 01, byte runs that have a special
                // meaning in Annex-B streams.
                payload = m.mutate(h265 ? Bytes{0x26, 0x01, 0xaf, 0x00, 0x00, 0x03, 0x01} : Bytes{0x65, 0x88, 0x00, 0x00, 0x01, 0x41});
            }
            Bytes packet = testing::rtp_packet(seq, ts, m.below(4) == 0, payload);
            // Damages the finished packet, so the RTP header is hit too and not just the payload.
            if (m.below(10) == 0) packet = m.mutate(packet);
            // Usually the next number, now and then a jump that looks like loss. The cast wraps
            // 65535 to 0, as RTP sequence numbers do.
            seq = static_cast<uint16_t>(seq + (m.below(20) == 0 ? m.below(3000) : 1));
            // The timestamp stays put about two times in three, so several packets can belong to
            // one access unit.
            if (m.below(3) == 0) ts += 3600;
            if (auto p = parse_rtp(packet)) d.push(*p);
            // Between two drains up to seven packets are pushed, which lets finished frames queue
            // up inside the depacketizer.
            if (iter % 7 == 0)  // sometimes nobody pops for a while
                while (auto f = d.pop()) check_access_unit(f->data);
            if (d.params()) {
                ASSERT_GT(d.params()->width, 0);
                ASSERT_LE(int64_t{d.params()->width} * d.params()->height, kMaxPictureArea);
            }
        }
        while (auto f = d.pop()) check_access_unit(f->data);
    }
}

TEST(RtspFuzz, SessionAgainstAGarbageServer) {
    for (uint32_t seed = 0; seed < 24; ++seed) {
        testing::FakeServer server([seed](testing::FakeConnection& c) {
            // Seeded inside the script, so a given seed always yields the same bytes, whatever the
            // other seeds did.
            Mutator m(100 + seed);
            auto d = c.read();
            if (!d) return;
            std::string sdp = "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:v\r\n";
            // Written by hand so that the entire reply can be mutated as text. The fixed CSeq of 1
            // relies on DESCRIBE being the client's first request.
            std::string reply = "RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Length: " + std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
            if (seed % 3 == 0) {
                // a broken reply may leave the client waiting for more: end the connection
                c.send(text_of(m.mutate(bytes_of(reply))));
                return;
            }
            c.send(reply);
            if (auto s = c.read()) c.reply(*s, "200 OK", {"Session: X;timeout=30", "Transport: RTP/AVP/TCP;interleaved=0-1"});
            if (auto p = c.read()) c.reply(*p, "200 OK");
            for (int i = 0; i < 200; ++i) {
                Bytes chunk = m.random(300);
                if (i % 2 == 0 && !chunk.empty()) {  // mostly framed, sometimes not
                    // SETUP agreed on channels 0 and 1, so channel 2 stands for data on a channel
                    // nobody asked for.
                    Bytes framed = {'$', static_cast<uint8_t>(m.below(3)), static_cast<uint8_t>(chunk.size() >> 8),
                                    static_cast<uint8_t>(chunk.size())};
                    chunk.insert(chunk.begin(), framed.begin(), framed.end());
                    // Index 4 is the first byte after the four-byte frame header. 0x80 there says
                    // RTP version 2 with no padding, extension or CSRC entries, so the packet gets
                    // past the version check. Above 16 bytes there is room for the 12-byte RTP
                    // header and some payload.
                    if (chunk.size() > 16) chunk[4] = 0x80;
                }
                if (!c.send(text_of(chunk))) break;
            }
        });
        // Declared after the server, so the session and the loop are destroyed before the server's
        // destructor joins its thread.
        testing::Loop loop;
        auto s = loop.run([&](boost::asio::any_io_executor ex) { return Session::describe(ex, server.url(), {}); });
        // Failing to describe is a legitimate outcome against damaged replies; only the seeds that
        // succeed go on to play.
        if (!s) continue;
        loop.run([&](boost::asio::any_io_executor) -> boost::asio::awaitable<bool> {
            if (!co_await (*s)->setup(0) || !co_await (*s)->play()) co_return false;
            // The cap keeps the test finite even if the session went on yielding items.
            for (int i = 0; i < 100000; ++i) {
                auto item = co_await (*s)->next();
                if (!item || !*item) break;
                if (auto* f = std::get_if<VideoFrame>(&**item)) check_access_unit(f->data);
            }
            co_return true;
        });
    }
}

// Any number of frames of any size before the PLAY answer: what waits for
// the answer stays within its bound in bytes (or is one frame alone) and in
// count, and the stream goes on after the answer.
TEST(RtspFuzz, FramesBeforeThePlayAnswer) {
    const size_t bound = 4 * 1024 * 1024;
    for (uint32_t seed = 0; seed < 6; ++seed) {
        Mutator m(200 + seed);
        // Up to 300 frames, a quarter of them drawn from sizes up to 700 KiB, so a run can press
        // on the limit in bytes, on the limit in count or on neither. The script reads this vector
        // on the server thread, so it must be declared before the server.
        std::vector<size_t> sizes(1 + m.below(300));
        for (auto& size : sizes) size = 1 + m.below(m.below(4) == 0 ? 700 * 1024 : 8 * 1024);
        testing::FakeServer server([&](testing::FakeConnection& c) {
            auto d = c.read();
            if (!d) return;
            c.reply(*d, "200 OK", {"Content-Type: application/sdp"},
                    "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:v\r\n");
            if (auto s = c.read()) c.reply(*s, "200 OK", {"Session: X", "Transport: RTP/AVP/TCP;interleaved=0-1"});
            auto p = c.read();
            if (!p) return;
            uint16_t seq = 0;
            for (size_t i = 0; i < sizes.size(); ++i)
                for (const auto& packet : testing::h264_large_frame(seq, static_cast<uint32_t>(3600 * i), sizes[i]))
                    if (!c.interleaved(0, packet)) return;
            // PLAY is answered only now, after all the frames have been sent, so the client has to
            // hold or drop them while it waits.
            c.reply(*p, "200 OK");
            c.interleaved(0, testing::rtp_packet(seq, 0xffffff, true, {0x65, 0x88}));
            // Ending the connection is what ends the client's loop of next() calls below.
            c.shutdown();
            c.read();
        });
        testing::Loop loop;
        auto s = loop.run([&](boost::asio::any_io_executor ex) { return Session::describe(ex, server.url(), {}); });
        ASSERT_TRUE(s) << s.error().text();
        auto frames = loop.run([&](boost::asio::any_io_executor) -> boost::asio::awaitable<std::vector<size_t>> {
            std::vector<size_t> out;
            // A failed SETUP or PLAY returns an empty list, which the check for empty frames after
            // the run turns into a test failure.
            if (!co_await (*s)->setup(0) || !co_await (*s)->play()) co_return out;
            for (;;) {
                auto item = co_await (*s)->next();
                if (!item || !*item) break;
                if (auto* f = std::get_if<VideoFrame>(&**item)) out.push_back(f->data.size());
            }
            co_return out;
        });
        ASSERT_FALSE(frames.empty());
        // The last frame is a two-byte unit behind its four-byte length prefix, which makes 6.
        ASSERT_EQ(frames.back(), 6u) << "the frame after the answer arrives";
        // That frame came after the answer, so it is taken off before counting what had been
        // queued.
        frames.pop_back();
        size_t queued = 0;
        for (size_t f : frames) queued += f;
        ASSERT_LE(frames.size(), 256u);
        // Five frames of 700 KiB make 3500 KiB and fit in the 4096 KiB; a sixth would make 4200
        // KiB and must not be kept.
        ASSERT_TRUE(queued <= bound || frames.size() == 1) << queued << " bytes in " << frames.size() << " frames";
    }
}

}  // namespace
}  // namespace tarvo::rtsp
