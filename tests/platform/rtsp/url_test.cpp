#include "platform/rtsp/url.h"

#include <gtest/gtest.h>

namespace tarvo::rtsp {
namespace {

TEST(Url, CredentialsAreTakenOutOfTheWireUrl) {
    auto t = parse_target("rtsp://admin:p%40ss@192.168.1.10:8554/cam/realmonitor?channel=1&subtype=0");
    ASSERT_TRUE(t) << t.error().text();
    EXPECT_EQ(t->host, "192.168.1.10");
    EXPECT_EQ(t->port, "8554");
    EXPECT_EQ(t->url, "rtsp://192.168.1.10:8554/cam/realmonitor?channel=1&subtype=0");
    ASSERT_TRUE(t->userinfo);
    EXPECT_EQ(t->userinfo->user, "admin");
    EXPECT_EQ(t->userinfo->password, "p@ss");

    auto d = parse_target("rtsp://cam.local/live");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->port, "554");
    EXPECT_FALSE(d->userinfo);

    for (const char* bad : {"", "http://h/x", "rtsp:///x", "not a url", "rtsp://user:secret@"}) {
        auto r = parse_target(bad);
        EXPECT_FALSE(r) << bad;
        if (!r) {
            EXPECT_EQ(r.error().text().find("secret"), std::string::npos);
        }
    }
}

TEST(Url, RedactedForLogs) {
    const std::pair<const char*, const char*> cases[] = {
        {"rtsp://admin:secret@10.0.0.1:554/cam/realmonitor?channel=1&subtype=0", "rtsp://10.0.0.1:554/cam/realmonitor"},
        {"rtsp://10.0.0.1/live", "rtsp://10.0.0.1/live"},
        {"rtsp://u@h?x=1", "rtsp://h"},
        {"rtsp://admin:se/cret@10.0.0.1/live", "rtsp://10.0.0.1/live"},  // "/" in the password
        {"rtsp://admin:se?cret@10.0.0.1/live", "rtsp://10.0.0.1/live"},  // "?" in the password
        {"admin:secret@10.0.0.1/live", "10.0.0.1/live"},                  // no scheme
    };
    for (const auto& [url, want] : cases) EXPECT_EQ(redact_url(url), want) << url;
}

TEST(Url, ControlResolution) {
    struct Case {
        const char* base;
        const char* control;
        const char* want;
    };
    const Case cases[] = {
        {"rtsp://h/cam/realmonitor?channel=1&subtype=0/", "trackID=0", "rtsp://h/cam/realmonitor?channel=1&subtype=0/trackID=0"},
        {"rtsp://h:8554/cam/realmonitor", "stream=0", "rtsp://h:8554/cam/realmonitor/stream=0"},
        {"rtsp://h/a/", "*", "rtsp://h/a/"},
        {"rtsp://h/a/", "", "rtsp://h/a/"},
        {"rtsp://h/a/", "rtsp://other/b/track1", "rtsp://other/b/track1"},
        {"rtsp://h/a/", "rtsp://u:p@other/b", "rtsp://other/b"},
        {"rtsp://h:1/a/b", "/c/track2", "rtsp://h:1/c/track2"},
    };
    for (const auto& c : cases) EXPECT_EQ(resolve_control(c.base, c.control), c.want) << c.base << " + " << c.control;
}

}  // namespace
}  // namespace tarvo::rtsp
