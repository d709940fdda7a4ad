/*
 * Checks how JSON text is read into a store: which texts are accepted, what missing members
 * become, how an error names its place and how overlong texts are cut. Small helpers wrap a camera
 * or a tile in an otherwise valid store, so that a case differs from a good text in one spot and a
 * refusal can be put down to that spot. Records may come as objects with named members or as
 * arrays with the values in a fixed order, and both forms go through the same parse_store call.
 */
#include <functional>

#include <gtest/gtest.h>

#include "store/records_json.h"

using store::Quality;
using store::json::parse_store;

namespace {

// Holds just the required members, so custom_url is left to its default. The closing brace has to
// stay the last character, because one case below cuts it off to append another member.
const char* kCam = R"({"id":"c1","name":"Porta","host":"10.0.0.2","rtsp_port":554,"http_port":80,"user":"admin","channel":1})";

// A Store text with one camera (given) and one dashboard with one tile (given).
std::string store_with(const std::string& camera, const std::string& tile = "") {
    // Without a tile there is no dashboard at all and the list becomes "[]"; a dashboard with an
    // empty tile list is a different input and has its own cases.
    std::string dash = tile.empty() ? "" : R"({"id":"d1","name":"D","tiles":[)" + tile + "]}";
    return R"({"cameras":[)" + camera + R"(],"dashboards":[)" + dash + "]}";
}

// The extra text goes in directly after the rect, so it must bring its own leading comma, as in
// `,"zoom":2`; an empty one leaves a tile with only its required members.
std::string tile_with(const std::string& extra) {
    return R"({"id":"t1","camera_id":"c1","rect":{"x":0,"y":0,"w":6,"h":6})" + extra + "}";
}

}  // namespace

// Numbers are judged by how they are written as well as by value: a port refuses 554.0 and 5e2
// although both are whole, while zoom takes the integer 2. Ports run from 0 to 65535 and channel
// up to 4294967295, the largest unsigned 32-bit value, so 4294967296 is the first one refused.
TEST(StoreJsonRead, AcceptedAndRejectedInputs) {
    struct Case {
        std::string text;
        bool ok;
        const char* why;
    };
    const std::string cam = kCam;
    // In the array form a value is known by its position, so only values at the end can be left
    // out: "[[],[]]" lacks recents and sidebar_hidden and passes, while "[[]]" lacks dashboards
    // and fails. That is why a dashboard object may omit favorite but a dashboard array may not:
    // in ["d","n",[]] the empty list lands where the boolean belongs. Unknown members of an object
    // are skipped yet still parsed, so a name repeated inside one is refused; an array has no room
    // for unknown values, and one too many is an error.
    const Case cases[] = {
        {R"({"cameras":[],"dashboards":[]})", true, "minimal store"},
        {" \t\r\n{\"cameras\":[],\"dashboards\":[]}\n\r\t ", true, "JSON whitespace around"},
        {"[[],[]]", true, "store as array"},
        {"[[],[],[],false]", true, "store array, all fields"},
        {"[[],[],[],false,1]", false, "store array too long"},
        {"[[]]", false, "store array too short"},
        {R"({"cameras":[]})", false, "dashboards missing"},
        {R"({"dashboards":[]})", false, "cameras missing"},
        {R"({"cameras":[],"dashboards":[],"cameras":[]})", false, "member twice"},
        {R"({"cameras":[],"dashboards":[],"x":{"y":[1,{"z":null}]}})", true, "unknown member skipped"},
        {R"({"cameras":[],"dashboards":[],"x":{"a":1,"a":2}})", false, "duplicate inside skipped member"},
        {R"({"cameras":[],"dashboards":[],"x":)" + std::string(40, '[') + std::string(40, ']') + "}", true,
         "unknown member nested 40 deep"},
        {store_with(cam.substr(0, cam.size() - 1) + R"(,"x":[)" + std::string(60, '[') + std::string(60, ']') + "]}"),
         true, "unknown camera member nested 60 deep"},
        {R"({"cameras":[],"dashboards":[]} x)", false, "trailing garbage"},
        {R"({"cameras":[],"dashboards":[]}{})", false, "two values"},
        {"\xEF\xBB\xBF{\"cameras\":[],\"dashboards\":[]}", false, "byte-order mark"},
        {R"({"cameras":[],"dashboards":[],})", false, "trailing comma"},
        {R"({"cameras":[],"dashboards":[] /* c */})", false, "comment"},
        {R"({"cameras":null,"dashboards":[]})", false, "null list"},
        {R"({"cameras":[],"dashboards":[],"recents":null})", false, "null recents"},
        {R"({"cameras":[],"dashboards":[],"recents":["a",1]})", false, "recents with a number"},
        {R"({"cameras":[],"dashboards":[],"sidebar_hidden":1})", false, "number as boolean"},
        {R"({"cameras":[],"dashboards":[],"sidebar_hidden":null})", false, "null boolean"},
        {"", false, "empty text"},
        {"\"x\"", false, "not an object"},
        {store_with(cam), true, "camera object"},
        {store_with(R"(["c1","Porta","h",554,80,"u",1])"), true, "camera array without custom_url"},
        {store_with(R"(["c1","Porta","h",554,80,"u",1,null])"), true, "camera array with null url"},
        {store_with(R"(["c1","Porta","h",554,80,"u",1,"rtsp://x",0])"), false, "camera array too long"},
        {store_with(R"(["c1","Porta","h",554,80,"u"])"), false, "camera array without channel"},
        {store_with(R"({"id":"c1","name":"P","host":"h","rtsp_port":70000,"http_port":80,"user":"u","channel":1})"), false, "port 70000"},
        {store_with(R"({"id":"c1","name":"P","host":"h","rtsp_port":-1,"http_port":80,"user":"u","channel":1})"), false, "port -1"},
        {store_with(R"({"id":"c1","name":"P","host":"h","rtsp_port":554.5,"http_port":80,"user":"u","channel":1})"), false, "port 554.5"},
        {store_with(R"({"id":"c1","name":"P","host":"h","rtsp_port":554.0,"http_port":80,"user":"u","channel":1})"), false, "port with fraction part"},
        {store_with(R"({"id":"c1","name":"P","host":"h","rtsp_port":5e2,"http_port":80,"user":"u","channel":1})"), false, "port with exponent"},
        {store_with(R"({"id":"c1","name":"P","host":"h","rtsp_port":65535,"http_port":0,"user":"u","channel":4294967295})"), true, "range ends"},
        {store_with(R"({"id":"c1","name":"P","host":"h","rtsp_port":554,"http_port":80,"user":"u","channel":4294967296})"), false, "channel too big"},
        {store_with(R"({"id":"c1","name":"P","host":"h","rtsp_port":554,"http_port":80,"user":"u","channel":18446744073709551616})"), false, "channel beyond 64 bits"},
        {store_with(R"({"id":"c1","name":"P","host":"h","rtsp_port":554,"http_port":80,"user":null,"channel":1})"), false, "null user"},
        {store_with(R"({"id":7,"name":"P","host":"h","rtsp_port":554,"http_port":80,"user":"u","channel":1})"), false, "number as id"},
        {store_with(R"({"id":"c1","name":"P","host":"h","rtsp_port":554,"http_port":80,"user":"u","channel":1,"custom_url":5})"), false, "number as url"},
        {store_with(cam, tile_with("")), true, "tile with only required members"},
        {store_with(cam, R"(["t1","c1",[0,0,6,6]])"), true, "tile and rect as arrays"},
        {store_with(cam, R"(["t1","c1",[0,0,6]])"), false, "rect array short"},
        {store_with(cam, R"(["t1","c1",{"x":0,"y":0,"w":6}])"), false, "rect member missing"},
        {store_with(cam, R"(["t1","c1",[0,0,6,6],2,0.25,0.75,"Sub"])"), true, "tile array full"},
        {store_with(cam, R"(["t1","c1",[0,0,6,6],2,0.25,0.75,"Sub",1])"), false, "tile array too long"},
        {store_with(cam, R"(["t1","c1"])"), false, "tile without rect"},
        {store_with(cam, tile_with(R"(,"zoom":2)")), true, "integer zoom"},
        {store_with(cam, tile_with(R"(,"zoom":1e400)")), false, "zoom beyond double"},
        {store_with(cam, tile_with(R"(,"zoom":null)")), false, "null zoom"},
        {store_with(cam, tile_with(R"(,"cx":"0.5")")), false, "text as float"},
        {store_with(cam, tile_with(R"(,"quality":"Main")")), true, "quality Main"},
        {store_with(cam, tile_with(R"(,"quality":{"Sub":null})")), true, "quality as object"},
        {store_with(cam, tile_with(R"(,"quality":null)")), true, "quality null"},
        {store_with(cam, tile_with(R"(,"quality":"main")")), false, "quality main"},
        {store_with(cam, tile_with(R"(,"quality":"SUB")")), false, "quality SUB"},
        {store_with(cam, tile_with(R"(,"quality":{"Sub":1})")), false, "quality object with value"},
        {store_with(cam, tile_with(R"(,"quality":{"Sub":null,"Main":null})")), false, "quality object two members"},
        {store_with(cam, tile_with(R"(,"quality":1)")), false, "quality number"},
        {R"({"cameras":[],"dashboards":[{"id":"d","name":"n","tiles":[]}]})", true, "dashboard without favorite"},
        {R"({"cameras":[],"dashboards":[["d","n",true,[]]]})", true, "dashboard array"},
        {R"({"cameras":[],"dashboards":[["d","n",[]]]})", false, "dashboard array without favorite"},
        {R"({"cameras":[],"dashboards":[{"id":"d","name":"n"}]})", false, "dashboard without tiles"},
        {R"({"cameras":[],"dashboards":[{"id":"d","name":"n","favorite":null,"tiles":[]}]})", false, "null favorite"},
        {"{\"cameras\":[],\"dashboards\":[],\"recents\":[\"\xff\"]}", false, "invalid UTF-8"},
        {"{\"cameras\":[],\"dashboards\":[],\"recents\":[\"C\xc3\xa2mera\"]}", true, "UTF-8 text"},
    };
    for (const auto& c : cases) {
        auto r = parse_store(c.text);
        EXPECT_EQ(r.ok(), c.ok) << c.why << ": " << c.text << (r.ok() ? "" : " -> " + r.error().text());
    }
}

TEST(StoreJsonRead, MissingMembersTakeDefaults) {
    // The tile has neither zoom, centre nor quality, the dashboard no favorite, and the store no
    // recents or sidebar_hidden, so the values checked for these come from the defaults.
    auto r = parse_store(store_with(kCam, tile_with("")));
    ASSERT_TRUE(r.ok()) << r.error().text();
    const store::Store& s = *r;
    EXPECT_TRUE(s.recents.empty());
    EXPECT_FALSE(s.sidebar_hidden);
    ASSERT_EQ(s.cameras.size(), 1u);
    EXPECT_EQ(s.cameras[0].custom_url, std::nullopt);
    EXPECT_EQ(s.cameras[0].rtsp_port, 554);
    EXPECT_EQ(s.cameras[0].channel, 1u);
    ASSERT_EQ(s.dashboards.size(), 1u);
    EXPECT_FALSE(s.dashboards[0].favorite);
    // The number of tiles is not asserted first, so at() is used: it throws on an empty list where
    // operator[] would be undefined.
    const store::Tile& t = s.dashboards[0].tiles.at(0);
    EXPECT_EQ(t.zoom, 1.0f);
    EXPECT_EQ(t.cx, 0.5f);
    EXPECT_EQ(t.cy, 0.5f);
    EXPECT_EQ(t.quality, std::nullopt);
    EXPECT_EQ(t.rect, (store::Rect{0, 0, 6, 6}));
}

TEST(StoreJsonRead, ValuesFromBothForms) {
    // Mixes both forms in one text: the store, the camera, the tile and its rect are arrays, while
    // the dashboard is an object with its members in reverse order, which must make no difference.
    // Each number differs from its neighbours, so two swapped positions would show up.
    auto r = parse_store(
        R"([[["c1","Sala","cam.local",8554,8080,"op",3,""]],)"
        R"([{"tiles":[["t1","c1",[1,2,3,4],2.5,0.25,0.75,{"Main":null}]],"favorite":true,"name":"Casa","id":"d1"}],)"
        R"(["d1","c1"],true])");
    ASSERT_TRUE(r.ok()) << r.error().text();
    const store::Camera& c = r->cameras.at(0);
    // The empty custom_url has to come back as an empty string, which is not the same value as no
    // custom_url.
    EXPECT_EQ(c, (store::Camera{"c1", "Sala", "cam.local", 8554, 8080, "op", 3, std::string()}));
    const store::Dashboard& d = r->dashboards.at(0);
    EXPECT_EQ(d.id, "d1");
    EXPECT_EQ(d.name, "Casa");
    EXPECT_TRUE(d.favorite);
    EXPECT_EQ(d.tiles.at(0), (store::Tile{"t1", "c1", {1, 2, 3, 4}, 2.5f, 0.25f, 0.75f, Quality::Main}));
    EXPECT_EQ(r->recents, (std::vector<std::string>{"d1", "c1"}));
    EXPECT_TRUE(r->sidebar_hidden);
}

TEST(StoreJsonRead, ErrorNamesThePlace) {
    // The port is the only wrong value, and the whole message is compared: the path to the record
    // with its index counted from 0, then the member, then the number and the allowed range.
    auto r = parse_store(store_with(R"({"id":"c1","name":"P","host":"h","rtsp_port":70000,"http_port":80,"user":"u","channel":1})"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text(), "cameras[0]: rtsp_port: number 70000 out of range 0..65535");
}

// Every text of the configuration keeps its first 1,000 characters; each one
// cut is named by its place, and nothing else changes.
TEST(StoreJsonRead, TextsAreCutAt1000CharactersAndNamed) {
    // The characters near the cut have different sizes, so counting anything but whole code points
    // gives another result. The kept text is 1,000 characters but 1,004 bytes of UTF-8, and in
    // UTF-16 units the limit would fall in the middle of the car.
    const std::string L = std::string(998, 'x') + "é🚗é";  // 1,001 characters
    const std::string kept = std::string(998, 'x') + "é🚗";
    struct Case {
        const char* place;
        std::function<std::string(store::Store&)> get;
    };
    // The camera, tile and recents places use index 1, behind a short first element, so a path
    // that always said 0 would fail. Each place string must match a text() argument below exactly,
    // or no text in that round would be long.
    const Case cases[] = {
        {"cameras[1].id", [](store::Store& s) { return s.cameras[1].id; }},
        {"cameras[1].name", [](store::Store& s) { return s.cameras[1].name; }},
        {"cameras[1].host", [](store::Store& s) { return s.cameras[1].host; }},
        {"cameras[1].user", [](store::Store& s) { return s.cameras[1].user; }},
        {"cameras[1].custom_url", [](store::Store& s) { return *s.cameras[1].custom_url; }},
        {"dashboards[0].id", [](store::Store& s) { return s.dashboards[0].id; }},
        {"dashboards[0].name", [](store::Store& s) { return s.dashboards[0].name; }},
        {"dashboards[0].tiles[1].id", [](store::Store& s) { return s.dashboards[0].tiles[1].id; }},
        {"dashboards[0].tiles[1].camera_id", [](store::Store& s) { return s.dashboards[0].tiles[1].camera_id; }},
        {"recents[1]", [](store::Store& s) { return s.recents[1]; }},
    };
    for (const Case& c : cases) {
        // Gives the long text to the place under test and "t" to the others, so each round has
        // exactly one text to cut.
        auto text = [&](const char* place) { return std::string(place) == c.place ? L : std::string("t"); };
        const std::string camera = R"({"id":")" + text("cameras[1].id") + R"(","name":")" + text("cameras[1].name") +
                                   R"(","host":")" + text("cameras[1].host") + R"(","rtsp_port":1,"http_port":2,)" +
                                   R"("user":")" + text("cameras[1].user") + R"(","channel":1,"custom_url":")" +
                                   text("cameras[1].custom_url") + R"("})";
        const std::string tile = R"({"id":")" + text("dashboards[0].tiles[1].id") + R"(","camera_id":")" +
                                 text("dashboards[0].tiles[1].camera_id") + R"(","rect":[0,0,1,1]})";
        const std::string json = std::string(R"({"cameras":[)") + kCam + "," + camera +
                                 R"(],"dashboards":[{"id":")" + text("dashboards[0].id") + R"(","name":")" +
                                 text("dashboards[0].name") + R"(","tiles":[)" + tile_with("") + "," + tile +
                                 R"(]}],"recents":["a",")" + text("recents[1]") + R"("]})";
        store::json::Cuts cuts;
        auto r = parse_store(json, &cuts);
        ASSERT_TRUE(r.ok()) << c.place << ": " << r.error().text();
        EXPECT_EQ(c.get(*r), kept) << c.place;
        // Comparing the whole list also shows that none of the short texts was reported as cut.
        EXPECT_EQ(cuts.texts, std::vector<std::string>{c.place});
        EXPECT_TRUE(cuts.dashboards.empty()) << c.place;
    }
    // Exactly 1,000 characters are not cut.
    store::json::Cuts cuts;
    auto r = parse_store(std::string(R"({"cameras":[],"dashboards":[],"recents":[")") + std::string(1000, 'r') + "\"]}",
                         &cuts);
    ASSERT_TRUE(r.ok());
    // size() counts bytes, which equals the number of characters here because the text is plain
    // ASCII.
    EXPECT_EQ(r->recents.at(0).size(), 1000u);
    EXPECT_TRUE(cuts.empty());
}
