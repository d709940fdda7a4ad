#include "app/tarvo.h"

#include <system_error>


#include "app/recents.h"
#include "app/thumbnails.h"
#include "platform/bridge/bridge.h"
#include "store/data_dir.h"
#include "stream/runtime.h"

namespace app {

std::unique_ptr<Tarvo> Tarvo::create(tarvo::Result<void> session_bus) {
    auto tarvo = std::make_unique<Tarvo>(store::Store::load_file());
    if (session_bus) tarvo->load_vault();
    else tarvo->settle_vault(store::unavailable_vault("keychain: " + session_bus.error().text()));
    return tarvo;
}

Tarvo::Tarvo(store::Store loaded, QObject* parent)
    : Tarvo(std::move(loaded), tarvo::async::unbounded_channel<events::Event>(), parent) {}

Tarvo::Tarvo(store::Store loaded, EventChannel channel, QObject* parent)
    : QObject(parent), store(std::move(loaded)), events_tx(std::move(channel.first)) {
    store.defer_vault_writes([this] { write_vault(); });
    events_task = tarvo::bridge::pump(this, stream::RUNTIME->executor(), std::move(channel.second),
                                      [this](events::Event e) { receive_event(std::move(e)); });
    std::error_code ec;
    std::filesystem::remove_all(thumbs_folder(), ec);  // thumbnails never outlive a run
    std::filesystem::remove_all(store::data_dir() / "thumbs", ec);  // where earlier versions kept them
    page = store.dashboards.empty() ? Page::cameras() : Page::dashboards();
    events = events::load(max_events);

    recents_ = new RecentList(this);
    cameras_ = new CameraList(this);
    wall_ = new WallState(this);
    wall_tiles_ = new WallTiles(this);
    picker_rows_ = new PickerRows(this);
    event_list_ = new EventList(this);
    // Rows refused while the page held the ones they would push out come
    // in once it holds fewer.
    connect(event_list_->hold(), &EventHold::rowsChanged, this, [this] {
        if (event_list_->waiting()) show_events_soon();
    });
    // Watchers and thumbnails ask the devices with the cameras' passwords:
    // while the vault is still being read they start once it has settled.
    if (!store.vault_pending()) {
        restart_watchers();
        if (page.kind == Page::Kind::Dashboards) refresh_thumbs();
    }
    redraw();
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
    case Page::Kind::Dashboards:
        refresh_thumbs();
        break;
    case Page::Kind::Cameras:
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
    emit focusRequested();
    schedule_save();
}

void Tarvo::go(PageKind kind, const QString& id) {
    go(Page{static_cast<Page::Kind>(kind), id.toStdString()});
}

void Tarvo::back() {
    if (dialog_) {
        close_dialog();  // redraws
        return;
    } else if (tile_menu) {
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

bool Tarvo::removals_held() const {
    return last_removal_.held();
}

bool Tarvo::removal_allowed() {
    if (removals_held()) return false;
    last_removal_.start();
    return true;
}

void Tarvo::schedule_save() {
    save_task = tarvo::bridge::after(this, save_delay_, [this] { store.save(); });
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
            {"channel", static_cast<qulonglong>(c.channel)}};
}

}  // namespace

void Tarvo::redraw() {
    // The models first: a page that a change below brings in finds them current.
    recents_->update(recent_items(store, page));
    cameras_->update(camera_rows(store.cameras));
    sync_dashboards();
    // Rows are built only while the page shows them. Once it shows some,
    // they are brought up to date in place, and new ones come in as
    // received events do, so a redraw never moves the rows the page holds.
    if (page.kind != Page::Kind::Events) {
        event_list_->set_rows({});
    } else if (event_list_->count() == 0) {
        event_list_->set_rows(event_rows(events, store.cameras));
    } else {
        event_list_->set_rows(event_rows_again(event_list_->rows(), events, store.cameras));
        show_new_rows();
    }

    Shown next;
    next.page = page;
    next.sidebar_hidden = store.sidebar_hidden;
    next.unread = unread;
    next.edit_mode = edit_mode;
    if (page.kind == Page::Kind::Camera) {
        if (const store::Camera* c = find_camera(store.cameras, page.id)) next.camera = camera_map(*c);
    }
    const Shown old = std::exchange(shown_, std::move(next));
    if (old.page.kind != shown_.page.kind || old.page.id != shown_.page.id) emit pageChanged();
    if (old.sidebar_hidden != shown_.sidebar_hidden) emit sidebarHiddenChanged();
    if (old.unread != shown_.unread) emit unreadChanged();
    if (old.edit_mode != shown_.edit_mode) emit editModeChanged();
    if (old.camera != shown_.camera) emit shownCameraChanged();
    emit changed();
}

}  // namespace app
