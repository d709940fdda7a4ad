#include "app/tarvo.h"

#include <system_error>

#include "app/recents.h"
#include "platform/bridge/bridge.h"
#include "store/data_dir.h"

namespace app {

std::unique_ptr<Tarvo> Tarvo::create() {
    return std::make_unique<Tarvo>(store::Store::load());
}

Tarvo::Tarvo(store::Store loaded, QObject* parent) : QObject(parent), store(std::move(loaded)) {
    std::error_code ec;
    std::filesystem::remove_all(store::data_dir() / "thumbs", ec);  // thumbnails never outlive a run
    page = store.dashboards.empty() ? Page::cameras() : Page::dashboards();
    events = events::load(max_events);

    init_dashboards();
}

Tarvo::~Tarvo() = default;

void Tarvo::go(Page target) {
    open_page(std::move(target));
    redraw();
}

void Tarvo::open_page(Page target) {
    switch (target.kind) {
    case Page::Kind::Camera:
    case Page::Kind::Dashboard:
        store.touch_recent(target.id);
        break;
    case Page::Kind::Events:
        unread = 0;
        break;
    case Page::Kind::Cameras:
    case Page::Kind::Dashboards:
        break;
    }
    if (!(target == page)) {
        maximized.reset();
        edit_mode = false;
        picker_open = false;
        tile_menu.reset();
        rename.reset();
    }
    page = std::move(target);
    emit focus_requested();
    schedule_save();
}

void Tarvo::go(PageKind kind, const QString& id) {
    go(Page{static_cast<Page::Kind>(kind), id.toStdString()});
}

void Tarvo::back() {
    if (tile_menu) {
        tile_menu.reset();
    } else if (picker_open) {
        picker_open = false;
    } else if (maximized) {
        maximized.reset();
    } else if (edit_mode) {
        finish_edit();  // redraws
        return;
    } else if (page.kind == Page::Kind::Camera) {
        go(Page::cameras());  // redraws
        return;
    } else if (page.kind == Page::Kind::Dashboard) {
        go(Page::dashboards());  // redraws
        return;
    }
    redraw();
}

void Tarvo::toggle_sidebar() {
    store.sidebar_hidden = !store.sidebar_hidden;
    schedule_save();
    redraw();
}

void Tarvo::open_dialog(const QString&) {}

void Tarvo::finish_edit() {
    edit_mode = false;
    picker_open = false;
    rename.reset();
    store::Dashboard* d =
        page.kind == Page::Kind::Dashboard ? placement::find_dashboard(store.dashboards, page.id) : nullptr;
    if (d) {
        if (QString::fromStdString(d->name).trimmed().isEmpty()) d->name = "Dashboard";
        schedule_save();
    }
    redraw();
}

void Tarvo::schedule_save() {
    save_task = tarvo::bridge::after(this, std::chrono::milliseconds(save_delay_ms), [this] { store.save(); });
}

void Tarvo::flush_save() {
    if (!save_task.pending()) return;
    save_task.cancel();
    store.save();
}

namespace {

QVariantMap camera_map(const store::Camera& c) {
    return {{"id", QString::fromStdString(c.id)},
            {"name", QString::fromStdString(c.name)},
            {"host", QString::fromStdString(c.host)},
            {"channel", c.channel}};
}

}  // namespace

QVariantMap Tarvo::camera(const QString& id) const {
    const store::Camera* c = find_camera(store.cameras, id.toStdString());
    return c ? camera_map(*c) : QVariantMap();
}

QVariantList Tarvo::recents() const {
    QVariantList out;
    for (const RecentRow& r : recent_rows(store)) {
        out.append(QVariantMap{{"id", QString::fromStdString(r.id)},
                               {"icon", QString::fromStdString(r.icon)},
                               {"name", QString::fromStdString(r.name)},
                               {"kind", static_cast<int>(r.target.kind)},
                               {"targetId", QString::fromStdString(r.target.id)},
                               {"highlighted", r.target == page}});
    }
    return out;
}

QVariantList Tarvo::cameras() const {
    QVariantList out;
    for (const store::Camera& c : store.cameras) out.append(camera_map(c));
    return out;
}

}  // namespace app
