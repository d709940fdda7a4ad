/*
 * Checks what the store does with data already in memory: the order and length of the recents, the
 * removal of a camera, the URL and spec a stream is opened with, and the identity of a StreamSpec.
 * The tests assign the store's public fields directly instead of reading a configuration. Only the
 * removal test loads a Store over a fake keychain, since it also checks which vault write the
 * removal causes.
 */
#include <gtest/gtest.h>

#include "store/fake_keychain.h"
#include "store/store.h"
#include "store/temp_home.h"

using store::Quality;

namespace {

// Cameras made here differ only in id. The host, port 554 and channel 2 reappear in the URLs
// expected below, and the last field leaves custom_url unset, so url() builds the address itself.
store::Camera camera(std::string id) { return {std::move(id), "Cam", "192.168.0.10", 554, 80, "admin", 2, {}}; }

}  // namespace

TEST(StoreOps, TouchRecent) {
    store::Store s;
    s.recents = {"a", "b", "c"};
    s.touch_recent("a");
    EXPECT_EQ(s.recents, (std::vector<std::string>{"a", "b", "c"}));
    s.touch_recent("c");
    EXPECT_EQ(s.recents, (std::vector<std::string>{"c", "a", "b"}));
    // Eight entries fill the list, so a ninth in front pushes out the last one, "8".
    s.recents = {"1", "2", "3", "4", "5", "6", "7", "8"};
    s.touch_recent("9");
    EXPECT_EQ(s.recents, (std::vector<std::string>{"9", "1", "2", "3", "4", "5", "6", "7"}));
    // A longer list read from the file is cut down at the next touch.
    s.recents = {"x", "1", "2", "x", "3", "4", "5", "6", "7", "8", "9"};
    // The list has eleven entries with "x" twice. Both copies go, "x" is put in front of the nine
    // left, and the cut to eight drops "8" and "9".
    s.touch_recent("x");
    EXPECT_EQ(s.recents, (std::vector<std::string>{"x", "1", "2", "3", "4", "5", "6", "7"}));
}

TEST(StoreOps, RemoveCamera) {
    auto kc = std::make_shared<testing_support::FakeKeychain>();
    testing_support::TempHome home;
    store::Store s = store::Store::load(kc);
    // Two cameras share the id c1, so a removal that stopped at the first match would fail here.
    s.cameras = {camera("c1"), camera("c2"), camera("c1")};
    s.dashboards.push_back({"d1", "Só c1", false, {{"t1", "c1", {0, 0, 6, 6}, 1, .5f, .5f, {}}}});
    s.dashboards.push_back({"d2", "Misto", false,
                            {{"t2", "c2", {0, 0, 6, 6}, 1, .5f, .5f, {}}, {"t3", "c1", {6, 0, 6, 6}, 1, .5f, .5f, {}}}});
    // Recents mix camera and dashboard ids: both entries of c1 must go, while d1 stays although
    // its only tile showed c1.
    s.recents = {"c1", "d1", "c1", "c2"};
    s.vault = {{"c1", "p1"}, {"c2", "p2"}};
    // Forgets whatever loading asked of the keychain, so that the calls checked below come from
    // the removals alone.
    kc->calls.clear();

    s.remove_camera("nope");
    EXPECT_EQ(s.cameras.size(), 3u);
    EXPECT_TRUE(kc->calls.empty()) << "no vault entry: keychain untouched";

    s.remove_camera("c1");
    ASSERT_EQ(s.cameras.size(), 1u);
    EXPECT_EQ(s.cameras[0].id, "c2");
    ASSERT_EQ(s.dashboards.size(), 2u);
    // A dashboard that loses its last tile stays, empty.
    EXPECT_TRUE(s.dashboards[0].tiles.empty());
    ASSERT_EQ(s.dashboards[1].tiles.size(), 1u);
    EXPECT_EQ(s.dashboards[1].tiles[0].id, "t2");
    EXPECT_EQ(s.recents, (std::vector<std::string>{"d1", "c2"}));
    EXPECT_EQ(s.vault, (std::map<std::string, std::string>{{"c2", "p2"}}));
    EXPECT_EQ(kc->calls, (std::vector<std::string>{"write app.tarvo/cameras"}));
    EXPECT_EQ((kc->items[{"app.tarvo", "cameras"}]), R"({"c2":"p2"})");
}

TEST(StoreOps, CameraUrl) {
    struct Case {
        std::optional<std::string> custom;
        Quality q;
        std::string want;
    };
    // An absent and an empty custom URL both give the built address. In a custom one, Sub turns
    // each "subtype=0" into "subtype=1" wherever it stands, so "subtype=00" becomes "subtype=10";
    // without a match the URL is unchanged.
    const Case cases[] = {
        {std::nullopt, Quality::Main, "rtsp://192.168.0.10:554/cam/realmonitor?channel=2&subtype=0"},
        {std::nullopt, Quality::Sub, "rtsp://192.168.0.10:554/cam/realmonitor?channel=2&subtype=1"},
        {std::string(), Quality::Sub, "rtsp://192.168.0.10:554/cam/realmonitor?channel=2&subtype=1"},
        {"rtsp://h/a?subtype=0", Quality::Main, "rtsp://h/a?subtype=0"},
        {"rtsp://h/a?subtype=0", Quality::Sub, "rtsp://h/a?subtype=1"},
        {"rtsp://h/subtype=0?x&subtype=00", Quality::Sub, "rtsp://h/subtype=1?x&subtype=10"},
        {"rtsp://h/live", Quality::Sub, "rtsp://h/live"},
    };
    for (const auto& c : cases) {
        store::Camera cam = camera("c");
        cam.custom_url = c.custom;
        EXPECT_EQ(cam.url(c.q), c.want) << c.custom.value_or("(none)");
    }
}

TEST(StoreOps, Spec) {
    store::Store s;
    store::Camera c1 = camera("c1");
    store::Camera c1b = camera("c1");
    // The other host shows which of the two cameras named c1 is used: the first.
    c1b.host = "10.9.9.9";
    store::Camera c2 = camera("c2");
    c2.user = "";
    s.cameras = {c1, c1b, c2};
    s.vault = {{"c1", "segredo"}};
    EXPECT_EQ(s.spec("zz", Quality::Main), std::nullopt);
    EXPECT_EQ(s.spec("C1", Quality::Main), std::nullopt);
    EXPECT_EQ(s.spec("c1", Quality::Sub),
              (stream::StreamSpec{"rtsp://192.168.0.10:554/cam/realmonitor?channel=2&subtype=1", "admin", "segredo"}));
    EXPECT_EQ(s.spec("c2", Quality::Main),
              (stream::StreamSpec{"rtsp://192.168.0.10:554/cam/realmonitor?channel=2&subtype=0", "", ""}));
    // A camera without a vault entry has an empty password, and spec() still gives a result for
    // it.
    EXPECT_EQ(s.password("c2"), "");
}

TEST(StoreOps, StreamSpecIdentity) {
    stream::StreamSpec a{"rtsp://h", "u", "p"};
    stream::StreamSpec b = a;
    std::hash<stream::StreamSpec> h;
    EXPECT_EQ(a, b);
    EXPECT_EQ(h(a), h(b));
    b.password = "q";
    EXPECT_NE(a, b);
    EXPECT_NE(h(a), h(b));
    // Fields are hashed in order, not as a bag.
    EXPECT_NE(h({"a", "b", "c"}), h({"b", "a", "c"}));
    // The password is part of the key, so two specs that differ only there are separate entries.
    std::unordered_map<stream::StreamSpec, int> m{{a, 1}, {b, 2}};
    EXPECT_EQ(m.size(), 2u);
}
