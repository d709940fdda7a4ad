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
        {"rtsp://u:p@[fe80::1]:8554/live", "rtsp://[fe80::1]:8554/live"},
        {"rtsp://a:p@ss@h/live", kUnreadableUrl},  // no valid authority: an "@" unescaped in the password
        // An "@" after the authority may end a password typed with an
        // unescaped "/", "?" or "#": host and port would be the user and the
        // password's start.
        {"rtsp://admin:12/cret@10.0.0.1/live", kUnreadableUrl},
        {"rtsp://admin:12?cret@10.0.0.1/live", kUnreadableUrl},
        {"rtsp://admin:12#cret@10.0.0.1/live", kUnreadableUrl},
        {"rtsp://10.0.0.9:554/live@main", kUnreadableUrl},
        {"rtsp://u:p@h/x@y", kUnreadableUrl},
        {"rtsp://10.0.0.5:554/live?token=a@b", kUnreadableUrl},
        // Texts that are no URL: never shown.
        {"rtsp://admin:se/cret@10.0.0.1/live", kUnreadableUrl},  // a port of letters
        {"rtsp://admin:se?cret@10.0.0.1/live", kUnreadableUrl},
        {"admin:secret@10.0.0.1/live", kUnreadableUrl},          // no scheme
        {"rtsp://cam/a b", kUnreadableUrl},
        {"", kUnreadableUrl},
    };
    for (const auto& [url, want] : cases) EXPECT_EQ(redact_url(url), want) << url;
}

TEST(Url, UserInfoSplitOff) {
    struct Case {
        const char* url;
        const char* rest;
        bool has_userinfo;
        const char* user;
        const char* password;
    };
    const Case cases[] = {
        {"rtsp://admin:p%40ss@10.0.0.1:554/live?x=1", "rtsp://10.0.0.1:554/live?x=1", true, "admin", "p@ss"},
        {"rtsp://admin:se:c@ret@10.0.0.1/live", "rtsp://10.0.0.1/live", true, "admin", "se:c@ret"},
        {"rtsp://u:p@h/x@y", "rtsp://h/x@y", true, "u", "p"},
        {"rtsp://u:p@[fe80::1%25eth0]:554/live", "rtsp://[fe80::1%25eth0]:554/live", true, "u", "p"},
        // Only the authority (up to the first "/", "?" or "#") carries user-info.
        {"rtsp://10.0.0.9:554/live@main", "rtsp://10.0.0.9:554/live@main", false, "", ""},
        {"rtsp://10.0.0.9/cam?token=a@b", "rtsp://10.0.0.9/cam?token=a@b", false, "", ""},
        {"rtsp://10.0.0.9/cam#a@b", "rtsp://10.0.0.9/cam#a@b", false, "", ""},
        {"rtsp://[fe80::1]/live@main", "rtsp://[fe80::1]/live@main", false, "", ""},
        {"rtsp://h", "rtsp://h", false, "", ""},
        {"rtsp://admin:a b:c@h/live", "rtsp://h/live", true, "admin", "a b:c"},
        {"rtsp://admin@h/live", "rtsp://h/live", true, "admin", ""},
        {"rtsp://u:100%@h/", "rtsp://h/", true, "u", "100%"},  // malformed escape kept as written
        {"rtsp://h/live", "rtsp://h/live", false, "", ""},
        {"admin:secret@h/live", "admin:secret@h/live", false, "", ""},
    };
    for (const Case& c : cases) {
        const SplitUrl s = split_userinfo(c.url);
        EXPECT_EQ(s.url, c.rest) << c.url;
        ASSERT_EQ(s.userinfo.has_value(), c.has_userinfo) << c.url;
        if (!s.userinfo) continue;
        EXPECT_EQ(s.userinfo->user, c.user) << c.url;
        EXPECT_EQ(s.userinfo->password, c.password) << c.url;
    }
}

TEST(Url, APasswordTypedWithAnUnescapedSeparatorIsTold) {
    // With digits after the ":" the authority reads as host and port as well.
    const std::pair<const char*, std::optional<PasswordCut>> cases[] = {
        {"rtsp://admin:12/s3cret@10.0.0.1/live", PasswordCut{'/', true}},
        {"rtsp://admin:12/s3cret@10.0.0.1", PasswordCut{'/', true}},
        {"rtsp://admin:12/s3cret@10.0.0.1:8554/live", PasswordCut{'/', true}},
        {"rtsp://admin:12/34@cam/live", PasswordCut{'/', true}},  // a bare name before a path
        {"rtsp://admin:12/s3cret@cam.local:554", PasswordCut{'/', true}},
        {"rtsp://admin:12/s3cret@[fe80::1]:554/live", PasswordCut{'/', true}},
        {"rtsp://admin:/pass@10.0.0.5/live", PasswordCut{'/', false}},  // a password that starts with the "/"
        // no port has letters; the last "@" ends the password
        {"rtsp://admin:a/b@c@10.0.0.1/live", PasswordCut{'/', false}},
        {"rtsp://888888:12/34@cam/live", PasswordCut{'/', true}},  // a user of digits is no address
        {"rtsp://admin:12?x@host/live", PasswordCut{'?', true}},
        {"rtsp://admin:12?s3cret@10.0.0.1/live", PasswordCut{'?', true}},
        {"rtsp://admin:12#s3cret@10.0.0.1/live", PasswordCut{'#', true}},
        {"rtsp://admin:se?cret@10.0.0.1/live", PasswordCut{'?', false}},
        {"rtsp://nvr:554/cam@1/stream", PasswordCut{'/', true}},  // or a path holding "@"
        // An authority that is a host: an "@" after it is path, query or
        // fragment, whatever follows it.
        {"rtsp://10.0.0.5/cam@1/stream", std::nullopt},
        {"rtsp://h/media@main/stream", std::nullopt},
        {"rtsp://h/live@main.sdp", std::nullopt},
        {"rtsp://h/stream?user=a@b.com", std::nullopt},
        {"rtsp://127.0.0.1:8554/cam@1", std::nullopt},
        {"rtsp://cam.local:554/a@b.c/x", std::nullopt},
        {"rtsp://[fe80::1]:554/a@host/x", std::nullopt},
        {"rtsp://u:p@h/x@host/y", std::nullopt},  // user-info in the authority
        // An authority that could be a user, but no host after the "@".
        {"rtsp://admin:12/live@x", std::nullopt},
        {"rtsp://admin:12/cam?token=a@b", std::nullopt},
        {"rtsp://admin:12/a@/b", std::nullopt},
        {"rtsp://admin:12/a@b c/x", std::nullopt},
        {"rtsp://admin:12/a@[fe80::1", std::nullopt},
        // User-info in the authority, escaped separators, no "@" at all.
        {"rtsp://admin:12%2Fs3cret@10.0.0.1/live", std::nullopt},
        {"rtsp://admin:s3cret@10.0.0.1/live", std::nullopt},
        {"rtsp://user:pass@host/live", std::nullopt},
        {"rtsp://10.0.0.1/live", std::nullopt},
        {"10.0.0.1/live@10.0.0.2/x", std::nullopt},  // no scheme: nothing to tell
    };
    for (const auto& [url, want] : cases) EXPECT_EQ(password_cut_by(url), want) << url;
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
