/*
 * Turns the configuration into JSON text and back. Reading goes from parse_store through
 * parse_strict to read_store, which descends into cameras, dashboards, tiles and rects; the first
 * error ends it and takes on the name of the member or list element it passes on its way up. The
 * tile limit is applied during that descent, the text limit in one pass over the finished Store.
 * Writing starts at store_text and follows the same nesting through the write overloads. The vault
 * takes no part in either direction, so passwords do not reach this text.
 */
#include "store/records_json.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <boost/json/value.hpp>

#include "platform/json/fields.h"
#include "platform/json/parse.h"
#include "platform/json/writer.h"
#include "platform/utf8.h"

namespace store::json {

namespace bj = boost::json;
using tarvo::Error;
using tarvo::Result;
using tarvo::json::Fields;
using tarvo::json::parse_strict;
using tarvo::json::read_text;
using tarvo::json::Writer;

namespace {

// Upper bounds handed to unsigned_int. The narrowing casts in read_camera and read_rect rely on
// them: a port of 65536 cast to 16 bits would otherwise become 0.
constexpr std::uint64_t kU16 = 65535;
constexpr std::uint64_t kU32 = 4294967295ULL;

// Reads the elements of a required list member with `read`, the first
// `max` of them only, naming the failing element in the error. `total` gets
// the number of elements in the list.
template <class T, class F>
Result<std::vector<T>> read_list(const Fields& f, std::size_t i, F read, std::size_t max = SIZE_MAX,
                                 std::size_t* total = nullptr) {
    auto v = f.required(i);
    if (!v) return v.error();
    const bj::array* a = (*v)->if_array();
    std::string name(f.name(i));
    if (!a) return Error("expected an array").context(name);
    // The full length, not the number kept, so that a caller can work out how many elements `max`
    // left out.
    if (total) *total = a->size();
    std::vector<T> out;
    out.reserve(std::min(a->size(), max));
    // Elements past `max` are never given to `read`, so a malformed one there raises no error.
    // With 150 elements and a `max` of 144, indices 0 to 143 are read.
    for (std::size_t k = 0; k < a->size() && k < max; ++k) {
        auto item = read((*a)[k]);
        // The index counts from zero: a failure in the third camera is reported under
        // "cameras[2]".
        if (!item) return item.error().context(name + "[" + std::to_string(k) + "]");
        out.push_back(std::move(*item));
    }
    return out;
}

float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// Declares `var` from a Result, or returns its error from the enclosing function. It expands to
// several statements, so it cannot be the unbraced body of an if, and `var` must be new to its
// scope, as must the helper name with "_r" added.
#define TRY(var, expr)                       \
    auto var##_r = (expr);                   \
    if (!var##_r) return var##_r.error();    \
    auto var = std::move(*var##_r)

Result<Camera> read_camera(const bj::value& v) {
    // The numbers passed to `f` below are positions in this list, so inserting or moving a name
    // means renumbering the calls. The other readers here work the same way.
    TRY(f, Fields::of(v, {"id", "name", "host", "rtsp_port", "http_port", "user", "channel", "custom_url"}, 7));
    Camera c;
    TRY(id, f.text(0));
    TRY(name, f.text(1));
    TRY(host, f.text(2));
    TRY(rtsp, f.unsigned_int(3, kU16));
    TRY(http, f.unsigned_int(4, kU16));
    TRY(user, f.text(5));
    TRY(channel, f.unsigned_int(6, kU32));
    TRY(custom, f.optional_text(7));
    c.id = std::move(id);
    c.name = std::move(name);
    c.host = std::move(host);
    c.rtsp_port = static_cast<std::uint16_t>(rtsp);
    c.http_port = static_cast<std::uint16_t>(http);
    c.user = std::move(user);
    c.channel = static_cast<std::uint32_t>(channel);
    c.custom_url = std::move(custom);
    return c;
}

Result<Rect> read_rect(const bj::value& v) {
    TRY(f, Fields::of(v, {"x", "y", "w", "h"}, 4));
    Rect r;
    TRY(x, f.unsigned_int(0, kU32));
    TRY(y, f.unsigned_int(1, kU32));
    TRY(w, f.unsigned_int(2, kU32));
    TRY(h, f.unsigned_int(3, kU32));
    r.x = static_cast<std::uint32_t>(x);
    r.y = static_cast<std::uint32_t>(y);
    r.w = static_cast<std::uint32_t>(w);
    r.h = static_cast<std::uint32_t>(h);
    return r;
}

// Accepts two forms, the plain text "Sub" and an object with a single null member, {"Sub": null}.
// The size is tested before begin() is used, so an empty object ends in the error. Names are
// matched with their exact case.
Result<Quality> read_quality(const bj::value& v) {
    std::string_view name;
    if (const bj::string* s = v.if_string()) {
        name = std::string_view(s->data(), s->size());
    } else if (const bj::object* o = v.if_object(); o && o->size() == 1 && o->begin()->value().is_null()) {
        name = std::string_view(o->begin()->key().data(), o->begin()->key().size());
    } else {
        return Error("expected \"Main\" or \"Sub\"");
    }
    if (name == "Main") return Quality::Main;
    if (name == "Sub") return Quality::Sub;
    return Error("unknown quality \"" + std::string(name) + "\"");
}

Result<Tile> read_tile(const bj::value& v) {
    TRY(f, Fields::of(v, {"id", "camera_id", "rect", "zoom", "cx", "cy", "quality"}, 3));
    Tile t;
    TRY(id, f.text(0));
    TRY(camera_id, f.text(1));
    TRY(rect_v, f.required(2));
    auto rect = read_rect(*rect_v).context("rect");
    if (!rect) return rect.error();
    // These fallbacks equal the initial values in Tile and the ones write uses for non-finite
    // numbers; the three places have to change together.
    TRY(zoom, f.real(3, 1.0f));
    TRY(cx, f.real(4, 0.5f));
    TRY(cy, f.real(5, 0.5f));
    t.id = std::move(id);
    t.camera_id = std::move(camera_id);
    t.rect = *rect;
    t.zoom = zoom;
    t.cx = cx;
    t.cy = cy;
    // A missing quality and an explicit null both leave the field empty, which means automatic.
    // The writer produces the null form.
    if (const bj::value* q = f.get(6); q && !q->is_null()) {
        auto quality = read_quality(*q).context("quality");
        if (!quality) return quality.error();
        t.quality = *quality;
    }
    return t;
}

// A dashboard with no more tiles than its grid has cells: a file holding
// thousands would cost the wall minutes and gigabytes to draw.
Result<Dashboard> read_dashboard(const bj::value& v, std::vector<CutDashboard>* cut) {
    TRY(f, Fields::of(v, {"id", "name", "favorite", "tiles"}, 4));
    Dashboard d;
    TRY(id, f.text(0));
    TRY(name, f.text(1));
    TRY(favorite, f.boolean(2, false));
    std::size_t total = 0;
    TRY(tiles, read_list<Tile>(f, 3, read_tile, kMaxTiles, &total));
    // For a list of 150 tiles, 144 are kept and 6 reported as dropped. The name is shortened here
    // too, because cut_texts only runs later and does not touch the report.
    if (total > tiles.size() && cut)
        cut->push_back({std::string(tarvo::utf8_cut_chars(name, kMaxTextChars)), total - tiles.size()});
    d.id = std::move(id);
    d.name = std::move(name);
    d.favorite = favorite;
    d.tiles = std::move(tiles);
    return d;
}

// Cuts every text of `s` to kMaxTextChars characters, noting where. The
// place of a text is only spelt out for one that is cut.
void cut_texts(Store& s, std::vector<std::string>& where) {
    auto cut = [&](std::string& text, auto&& place) {
        // The limit counts characters but resize needs bytes: 1200 characters of two bytes each
        // are cut to 1000 characters, so `keep` is 2000.
        const std::size_t keep = tarvo::utf8_cut_chars(text, kMaxTextChars).size();
        if (keep == text.size()) return;
        text.resize(keep);
        text.shrink_to_fit();
        where.push_back(place());
    };
    auto at = [](std::string_view list, std::size_t i) { return std::string(list) + "[" + std::to_string(i) + "]"; };
    for (std::size_t i = 0; i < s.cameras.size(); ++i) {
        Camera& c = s.cameras[i];
        // Gives back a function rather than the finished text, so nothing is built for texts that
        // fit. `member` is captured by value because it is a parameter of the outer lambda and is
        // gone by the time the inner one runs.
        auto place = [&](const char* member) { return [&, member] { return at("cameras", i) + "." + member; }; };
        cut(c.id, place("id"));
        cut(c.name, place("name"));
        cut(c.host, place("host"));
        cut(c.user, place("user"));
        if (c.custom_url) cut(*c.custom_url, place("custom_url"));
    }
    for (std::size_t i = 0; i < s.dashboards.size(); ++i) {
        Dashboard& d = s.dashboards[i];
        cut(d.id, [&] { return at("dashboards", i) + ".id"; });
        cut(d.name, [&] { return at("dashboards", i) + ".name"; });
        for (std::size_t k = 0; k < d.tiles.size(); ++k) {
            // Spelt as a path such as "dashboards[1].tiles[4].id".
            cut(d.tiles[k].id, [&] { return at("dashboards", i) + "." + at("tiles", k) + ".id"; });
            cut(d.tiles[k].camera_id, [&] { return at("dashboards", i) + "." + at("tiles", k) + ".camera_id"; });
        }
    }
    // Recents, camera ids and the tiles' camera_id share one limit, so texts that were equal
    // before cutting stay equal and the references between them still match.
    for (std::size_t i = 0; i < s.recents.size(); ++i) cut(s.recents[i], [&] { return at("recents", i); });
}

Result<Store> read_store(const bj::value& v, Cuts* cuts) {
    TRY(f, Fields::of(v, {"cameras", "dashboards", "recents", "sidebar_hidden"}, 2));
    Store s;
    TRY(cameras, read_list<Camera>(f, 0, read_camera));
    // Collected locally and handed over only at the end, so a failure halfway leaves the caller's
    // `cuts` untouched.
    Cuts cut_here;
    TRY(dashboards,
        read_list<Dashboard>(f, 1, [&](const bj::value& d) { return read_dashboard(d, &cut_here.dashboards); }));
    // read_list insists on its member being there, so this test is what lets a text without
    // recents load with an empty list.
    if (f.get(2)) {
        TRY(recents, read_list<std::string>(f, 2, read_text));
        s.recents = std::move(recents);
    }
    TRY(hidden, f.boolean(3, false));
    s.cameras = std::move(cameras);
    s.dashboards = std::move(dashboards);
    s.sidebar_hidden = hidden;
    cut_texts(s, cut_here.texts);
    // Only a text that reads as a whole reports what it left out.
    if (cuts) *cuts = std::move(cut_here);
    return s;
}

#undef TRY

// Keys must match the names in read_camera, and their order the members of Camera. The overloads
// for nested records stand before those that call them, since ordinary lookup has to find them
// there.
void write(Writer& w, const Camera& c) {
    w.begin_object();
    w.key("id");
    w.string(c.id);
    w.key("name");
    w.string(c.name);
    w.key("host");
    w.string(c.host);
    w.key("rtsp_port");
    w.uint(c.rtsp_port);
    w.key("http_port");
    w.uint(c.http_port);
    w.key("user");
    w.string(c.user);
    w.key("channel");
    w.uint(c.channel);
    w.key("custom_url");
    if (c.custom_url) w.string(*c.custom_url);
    else w.null();
    w.end_object();
}

void write(Writer& w, const Rect& r) {
    w.begin_object();
    w.key("x");
    w.uint(r.x);
    w.key("y");
    w.uint(r.y);
    w.key("w");
    w.uint(r.w);
    w.key("h");
    w.uint(r.h);
    w.end_object();
}

// Writes only the plain text form; the object form is accepted on reading but not produced.
void write(Writer& w, Quality q) { w.string(to_string(q)); }

void write(Writer& w, const Tile& t) {
    w.begin_object();
    w.key("id");
    w.string(t.id);
    w.key("camera_id");
    w.string(t.camera_id);
    w.key("rect");
    write(w, t.rect);
    // Non-finite values would be written as null, which no reader accepts:
    // they are written as their defaults instead.
    w.key("zoom");
    w.real(finite_or(t.zoom, 1.0f));
    w.key("cx");
    w.real(finite_or(t.cx, 0.5f));
    w.key("cy");
    w.real(finite_or(t.cy, 0.5f));
    w.key("quality");
    if (t.quality) write(w, *t.quality);
    else w.null();
    w.end_object();
}

void write(Writer& w, const Dashboard& d) {
    w.begin_object();
    w.key("id");
    w.string(d.id);
    w.key("name");
    w.string(d.name);
    w.key("favorite");
    w.boolean(d.favorite);
    w.key("tiles");
    w.begin_array();
    // Writes every tile it is given: kMaxTiles is enforced on reading only, so a longer list would
    // lose its tail at the next load.
    for (const Tile& t : d.tiles) write(w, t);
    w.end_array();
    w.end_object();
}

void write(Writer& w, const Store& s) {
    w.begin_object();
    w.key("cameras");
    w.begin_array();
    for (const Camera& c : s.cameras) write(w, c);
    w.end_array();
    w.key("dashboards");
    w.begin_array();
    for (const Dashboard& d : s.dashboards) write(w, d);
    w.end_array();
    w.key("recents");
    w.begin_array();
    for (const std::string& r : s.recents) w.string(r);
    w.end_array();
    w.key("sidebar_hidden");
    w.boolean(s.sidebar_hidden);
    w.end_object();
}

}  // namespace

std::string store_text(const Store& s) {
    Writer w(true);
    write(w, s);
    return w.take();
}

// A text that is not valid JSON returns before read_store runs, so `cuts` is then left as it was.
Result<Store> parse_store(std::string_view text, Cuts* cuts) {
    auto v = parse_strict(text);
    if (!v) return v.error();
    return read_store(*v, cuts);
}

}  // namespace store::json
