#include "events/event.h"
#include "platform/json/fields.h"
#include "platform/json/parse.h"
#include "platform/json/writer.h"
#include "platform/utf8.h"

namespace events {
namespace {

// A text over the bound is copied out at its new length: cut in place it
// would keep its whole buffer, for as long as the event lives.
std::string cut(std::string text) {
    const std::string_view kept = tarvo::utf8_cut_bytes(text, kMaxEventText);
    if (kept.size() == text.size()) return text;
    return std::string(kept);
}

}  // namespace

std::string to_json(const Event& e) {
    tarvo::json::Writer w(false);
    w.begin_object();
    w.key("id");
    w.string(e.id);
    w.key("ts");
    w.uint(e.ts);
    w.key("camera_id");
    w.string(e.camera_id);
    w.key("code");
    w.string(e.code);
    w.key("thumb");
    w.boolean(e.thumb);
    w.end_object();
    return w.take();
}

tarvo::Result<Event> from_json(std::string_view text) {
    auto v = tarvo::json::parse_strict(text);
    if (!v) return v.error();
    auto f = tarvo::json::Fields::of(*v, {"id", "ts", "camera_id", "code", "thumb"}, 4);
    if (!f) return f.error();
    auto id = f->text(0);
    if (!id) return id.error();
    auto ts = f->unsigned_int(1, UINT64_MAX);
    if (!ts) return ts.error();
    auto camera_id = f->text(2);
    if (!camera_id) return camera_id.error();
    auto code = f->text(3);
    if (!code) return code.error();
    auto thumb = f->boolean(4, false);
    if (!thumb) return thumb.error();
    return Event{cut(std::move(*id)), *ts, cut(std::move(*camera_id)), cut(std::move(*code)), *thumb};
}

}  // namespace events
