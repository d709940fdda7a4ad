/*
 * Checks the text written for a store: its exact layout, the form of its floats, and that reading
 * it back gives the same records. The layout tests compare whole strings, so a change in member
 * order, indentation or number format shows up at once. The other tests pass the text through
 * parse_store, because what is written has to be accepted by the reader, which refuses null for
 * zoom and is strict about ranges.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "platform/json/writer.h"
#include "store/records_json.h"

using store::json::store_text;

TEST(StoreJsonWrite, EmptyStoreLayout) {
    EXPECT_EQ(store_text(store::Store{}),
              "{\n"
              "  \"cameras\": [],\n"
              "  \"dashboards\": [],\n"
              "  \"recents\": [],\n"
              "  \"sidebar_hidden\": false\n"
              "}");
}

TEST(StoreJsonWrite, FullStoreLayout) {
    store::Store s;
    s.cameras.push_back({"c1", "Câmera \"1\"", "10.0.0.2", 554, 80, "admin", 1, std::nullopt});
    s.cameras.push_back({"c2", "B", "h", 1, 2, "", 3, "rtsp://x/y?subtype=0"});
    store::Dashboard d{"d1", "Casa", true, {}};
    d.tiles.push_back({"t1", "c1", {0, 6, 12, 6}, 1.0f, 0.5f, 0.5f, std::nullopt});
    d.tiles.push_back({"t2", "c2", {1, 2, 3, 4}, 2.5f, 0.1f, 1e-7f, store::Quality::Sub});
    s.dashboards.push_back(d);
    s.dashboards.push_back({"d2", "Vazio", false, {}});
    s.recents = {"d1", "c2"};
    s.sidebar_hidden = true;
    // The vault is the one part filled here that must not reach the text, so its value is searched
    // for below.
    s.vault["c1"] = "secret";
    // The raw string is compared byte for byte: two spaces for each level, empty lists on one line
    // and no newline after the last brace.
    const char* want = R"({
  "cameras": [
    {
      "id": "c1",
      "name": "Câmera \"1\"",
      "host": "10.0.0.2",
      "rtsp_port": 554,
      "http_port": 80,
      "user": "admin",
      "channel": 1,
      "custom_url": null
    },
    {
      "id": "c2",
      "name": "B",
      "host": "h",
      "rtsp_port": 1,
      "http_port": 2,
      "user": "",
      "channel": 3,
      "custom_url": "rtsp://x/y?subtype=0"
    }
  ],
  "dashboards": [
    {
      "id": "d1",
      "name": "Casa",
      "favorite": true,
      "tiles": [
        {
          "id": "t1",
          "camera_id": "c1",
          "rect": {
            "x": 0,
            "y": 6,
            "w": 12,
            "h": 6
          },
          "zoom": 1.0,
          "cx": 0.5,
          "cy": 0.5,
          "quality": null
        },
        {
          "id": "t2",
          "camera_id": "c2",
          "rect": {
            "x": 1,
            "y": 2,
            "w": 3,
            "h": 4
          },
          "zoom": 2.5,
          "cx": 0.1,
          "cy": 1e-07,
          "quality": "Sub"
        }
      ]
    },
    {
      "id": "d2",
      "name": "Vazio",
      "favorite": false,
      "tiles": []
    }
  ],
  "recents": [
    "d1",
    "c2"
  ],
  "sidebar_hidden": true
})";
    std::string text = store_text(s);
    EXPECT_EQ(text, want);
    EXPECT_EQ(text.find("secret"), std::string::npos);
}

TEST(StoreJsonWrite, FloatsShortestAndWhole) {
    struct Case {
        float f;
        const char* text;
    };
    // Expected are the fewest digits that read back as the same float, so 0.1f is "0.1" and not
    // its longer exact value. Whole numbers keep a ".0", and very large or small ones take an
    // exponent of at least two digits: 1e-7f gives "1e-07", while 0.00001f is still written out.
    const Case cases[] = {
        {1.0f, "1.0"},       {8.0f, "8.0"},   {0.5f, "0.5"},           {0.1f, "0.1"},
        {1.1f, "1.1"},       {-0.0f, "-0.0"}, {100000.0f, "100000.0"}, {3.4028235e38f, "3.4028235e+38"},
        {1e-7f, "1e-07"},    {0.3f, "0.3"},   {16777216.0f, "16777216.0"}, {1e20f, "1e+20"},
        {0.00001f, "0.00001"}, {-2.75f, "-2.75"}, {0.0f, "0.0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tarvo::json::float_text(c.f), c.text);
        // Reads back as the same float.
        auto r = store::json::parse_store(std::string(R"({"cameras":[],"dashboards":[{"id":"d","name":"n","tiles":[{"id":"t","camera_id":"c","rect":[0,0,1,1],"zoom":)") +
                                          c.text + "}]}]}");
        ASSERT_TRUE(r.ok()) << c.text;
        // -0.0f equals 0.0f in this comparison, so the minus sign is covered only by the text
        // check above.
        EXPECT_EQ(r->dashboards[0].tiles[0].zoom, c.f) << c.text;
    }
}

TEST(StoreJsonWrite, NonFiniteFloatsWrittenAsDefaults) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    store::Store s;
    store::Dashboard d{"d", "n", false, {}};
    // JSON has no way to write infinity or NaN, so each such value is replaced by the default of
    // its own member; the finite cx and cy of the next tile must survive beside its NaN zoom.
    d.tiles.push_back({"t1", "c", {0, 0, 1, 1}, inf, nan, -inf, std::nullopt});
    d.tiles.push_back({"t2", "c", {0, 0, 1, 1}, nan, 0.25f, 0.75f, std::nullopt});
    s.dashboards.push_back(d);
    std::string text = store_text(s);
    // The comma matters: quality is null in both tiles, but as the last member it has no comma
    // after it, whereas a null zoom, cx or cy would.
    EXPECT_EQ(text.find("null,"), std::string::npos) << text;
    auto r = store::json::parse_store(text);
    ASSERT_TRUE(r.ok()) << r.error().text();
    const auto& t = r->dashboards[0].tiles;
    EXPECT_EQ(t[0].zoom, 1.0f);
    EXPECT_EQ(t[0].cx, 0.5f);
    EXPECT_EQ(t[0].cy, 0.5f);
    EXPECT_EQ(t[1].zoom, 1.0f);
    EXPECT_EQ(t[1].cx, 0.25f);
    EXPECT_EQ(t[1].cy, 0.75f);
}

TEST(StoreJsonWrite, RoundTripAndUnknownMembersDropped) {
    store::Store s;
    s.cameras.push_back({"c1", "Entrada\tprincipal", "192.168.0.10", 554, 80, "admin", 2, std::nullopt});
    // Takes both ends of the port range, the largest channel, and an empty custom_url, which must
    // not turn into null on the way.
    s.cameras.push_back({"c2", "", "h", 0, 65535, "u", 4294967295u, std::string()});
    store::Dashboard d{"d1", "Ação", true, {}};
    d.tiles.push_back({"t1", "c1", {0, 0, 12, 12}, 7.99f, 0.123456f, 0.987654f, store::Quality::Main});
    d.tiles.push_back({"t2", "c2", {11, 11, 1, 1}, 1.0f, 0.5f, 0.5f, std::nullopt});
    s.dashboards.push_back(d);
    // "gone" names no camera or dashboard here and still has to come back unchanged.
    s.recents = {"c1", "d1", "gone"};
    auto r = store::json::parse_store(store_text(s));
    ASSERT_TRUE(r.ok()) << r.error().text();
    EXPECT_EQ(*r, s);
    EXPECT_EQ(r->cameras[0].custom_url, std::nullopt);
    EXPECT_EQ(r->cameras[1].custom_url, std::string());
    EXPECT_EQ(r->dashboards[0].tiles[1].quality, std::nullopt);

    // The reader skips "v" and "color" without keeping them, so writing the store again loses
    // them.
    auto extra = store::json::parse_store(
        R"({"v":2,"cameras":[],"dashboards":[{"id":"d","name":"n","tiles":[],"color":"red"}],"recents":[]})");
    ASSERT_TRUE(extra.ok());
    std::string again = store_text(*extra);
    EXPECT_EQ(again.find("color"), std::string::npos);
    EXPECT_EQ(again.find("\"v\""), std::string::npos);
}
