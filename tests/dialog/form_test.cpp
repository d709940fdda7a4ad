// Reading the dialog's form into a camera.
#include "dialog/form.h"

#include <gtest/gtest.h>

using dialog::FormTexts;

namespace {

FormTexts form(QString host) {
    return {"", std::move(host), "admin", "", "1", "554", "80", ""};
}

TEST(ReadForm, TextsBecomeTheCameraWithDefaults) {
    struct Case {
        const char* what;
        FormTexts texts;
        store::Camera want;  // id aside
        std::string password;
    };
    const Case cases[] = {
        {"blank name: named after the host", form("10.0.0.5"),
         {"", "10.0.0.5", "10.0.0.5", 554, 80, "admin", 1, std::nullopt}, ""},
        {"blanks around texts go, the password keeps them",
         {"  Portão ", "\t10.0.0.5 ", " op ", " s3 cr ", " 16 ", " 8554 ", "+8080", "   "},
         {"", "Portão", "10.0.0.5", 8554, 8080, "op", 16, std::nullopt}, " s3 cr "},
        {"unreadable numbers take their defaults",
         {"N", "h", "", "", "abc", "70000", "", " "}, {"", "N", "h", 554, 80, "", 1, std::nullopt}, ""},
        {"channel 0 is 1, letters in ports are 554 and 80",
         {"N", "h", "u", "p", "0", "55a", "-80", ""}, {"", "N", "h", 554, 80, "u", 1, std::nullopt}, "p"},
        {"unicode white space is trimmed",
         {"\u00a0Sala\u2003", "h", "u", "", "+2", "554", "80", ""}, {"", "Sala", "h", 554, 80, "u", 2, std::nullopt}, ""},
    };
    for (const Case& c : cases) {
        auto read = dialog::read_form(c.texts, std::string("fixed"));
        ASSERT_TRUE(read) << c.what << ": " << read.error().text();
        store::Camera want = c.want;
        want.id = "fixed";
        EXPECT_EQ(read->camera, want) << c.what;
        EXPECT_EQ(read->password, c.password) << c.what;
    }
}

TEST(ReadForm, CustomUrl) {
    auto read = [](QString url, QString user, QString password) {
        FormTexts t = form("10.0.0.5");
        t.custom_url = std::move(url);
        t.user = std::move(user);
        t.password = std::move(password);
        return dialog::read_form(t, std::string("c1")).value();
    };
    EXPECT_EQ(read(" rtsp://h:8554/live ", "u", "p").camera.custom_url, "rtsp://h:8554/live");
    EXPECT_EQ(read("   ", "u", "p").camera.custom_url, std::nullopt);

    // Credentials typed into the URL move into the user and the password,
    // and the URL is stored without them.
    struct Case {
        const char* url;
        const char* user;
        const char* password;
        const char* stored;
    };
    const Case cases[] = {
        {"rtsp://op:s%40cr%2Fet@10.0.0.9/live?subtype=0", "op", "s@cr/et", "rtsp://10.0.0.9/live?subtype=0"},
        {"rtsp://op@10.0.0.9/live", "op", "form password", "rtsp://10.0.0.9/live"},
        {"rtsp://10.0.0.9/live", "form user", "form password", "rtsp://10.0.0.9/live"},
        {"rtsp://u:p@h/x@y", "u", "p", "rtsp://h/x@y"},
        // An "@" past the authority is no user-info.
        {"rtsp://10.0.0.9:554/live@main", "form user", "form password", "rtsp://10.0.0.9:554/live@main"},
        {"rtsp://10.0.0.9/cam?token=a@b", "form user", "form password", "rtsp://10.0.0.9/cam?token=a@b"},
    };
    for (const Case& c : cases) {
        const auto r = read(c.url, "form user", "form password");
        EXPECT_EQ(r.camera.user, c.user) << c.url;
        EXPECT_EQ(r.password, c.password) << c.url;
        EXPECT_EQ(r.camera.custom_url, c.stored) << c.url;
    }
}

// A password typed into the URL with an unescaped "/", "?" or "#" would be
// stored in the configuration, its start read as host and port: such a URL
// is refused with the way to write it, naming the character that cut it.
// Where the authority reads as host and port just as well ("nvr:554"), the
// refusal tells both readings and the escape for each. An "@" in the path
// or query of a URL whose authority is a host is kept.
TEST(ReadForm, OnlyACustomUrlShowingAPasswordIsRefused) {
    struct Case {
        const char* url;
        const char* stored;  // empty when refused
        std::string error;
    };
    const std::string slash = "URL RTSP inválida: uma \"/\" na senha se escreve %2F";
    const std::string both = "URL RTSP inválida: host e porta também se leem como usuário e início da senha; ";
    const std::string or_at = ", um \"@\" depois da porta se escreve %40";
    const Case cases[] = {
        {"rtsp://10.0.0.5/cam@1/stream", "rtsp://10.0.0.5/cam@1/stream", ""},
        {"rtsp://h/media@main/stream", "rtsp://h/media@main/stream", ""},
        {"rtsp://h/live@main.sdp", "rtsp://h/live@main.sdp", ""},
        {"rtsp://h/stream?user=a@b.com", "rtsp://h/stream?user=a@b.com", ""},
        {"rtsp://127.0.0.1:8554/cam@1", "rtsp://127.0.0.1:8554/cam@1", ""},
        {"rtsp://user:pass@host/live", "rtsp://host/live", ""},
        {"rtsp://h/live@x", "rtsp://h/live@x", ""},
        {"rtsp://admin:/pass@10.0.0.5/live", "", slash},
        {"rtsp://admin:se/cret@10.0.0.5/live", "", slash},
        {"rtsp://admin:se?cret@10.0.0.5/live", "", "URL RTSP inválida: um \"?\" na senha se escreve %3F"},
        {"rtsp://nvr:554/cam@1/stream", "", both + "uma \"/\" na senha se escreve %2F" + or_at},
        {"rtsp://admin:12/34@cam/live", "", both + "uma \"/\" na senha se escreve %2F" + or_at},
        {" rtsp://admin:12/s3cret@cam.local ", "", both + "uma \"/\" na senha se escreve %2F" + or_at},
        {"rtsp://admin:12?x@host/live", "", both + "um \"?\" na senha se escreve %3F" + or_at},
        {"rtsp://admin:12#s3cret@10.0.0.1/live", "", both + "um \"#\" na senha se escreve %23" + or_at},
    };
    for (const Case& c : cases) {
        FormTexts t = form("10.0.0.5");
        t.custom_url = c.url;
        const auto read = dialog::read_form(t, std::nullopt);
        if (!c.error.empty()) {
            ASSERT_FALSE(read) << c.url;
            EXPECT_EQ(read.error().text(), c.error) << c.url;
        } else {
            ASSERT_TRUE(read) << c.url << ": " << read.error().text();
            EXPECT_EQ(read->camera.custom_url, c.stored) << c.url;
        }
    }
}

TEST(ReadForm, HostIsRequiredAndIdsAreFresh) {
    for (const char* blank : {"", "   ", "\t\n"}) {
        auto read = dialog::read_form(form(blank), std::nullopt);
        ASSERT_FALSE(read) << blank;
        EXPECT_EQ(read.error().text(), "Informe o IP da câmera");
    }
    auto a = dialog::read_form(form("h"), std::nullopt);
    auto b = dialog::read_form(form("h"), std::nullopt);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->camera.id.size(), 12u);
    EXPECT_NE(a->camera.id, b->camera.id);
    EXPECT_EQ(dialog::read_form(form("h"), std::string("keep"))->camera.id, "keep");
}

}  // namespace
