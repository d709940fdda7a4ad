// The root view's dashboard operations: the list page's cards, the wall's
// state for QML, tile placement and dragging, editing, the picker and the
// tile menu.

#include "app/placement/placement.h"
#include "app/tarvo.h"
#include "store/id.h"

namespace app {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Brings the cards, the picker, the wall's tiles and its state to the current store and page. When
// the page is no dashboard, or its dashboard is gone, shown is null and the wall gets no tiles and
// default values.
void Tarvo::sync_dashboards() {
    thumb_pictures_->show(thumbs);
    cards_.update(store);

    const store::Dashboard* shown =
        page.kind == Page::Kind::Dashboard ? placement::find_dashboard(store.dashboards, page.id) : nullptr;
    // A maximised tile that is gone (removed, or never on this dashboard)
    // is forgotten: the wall shows instead.
    if (shown && maximized && !placement::find_tile(*shown, *maximized)) maximized.reset();

    picker_rows_->update(picker_rows(store.cameras, shown));
    wall_tiles_->update(shown ? wall_tiles(*shown, store.cameras) : std::vector<WallTile>{});
    // Comes after the check of maximized above, because wall_values reads it.
    wall_->set(shown ? wall_values(*shown) : WallState::Values{});
}

WallState::Values Tarvo::wall_values(const store::Dashboard& d) const {
    WallState::Values v;
    v.found = true;
    v.dash_id = qs(d.id);
    v.name = qs(d.name);
    v.favorite = d.favorite;
    v.editing = edit_mode;
    v.renaming = rename.has_value();
    v.rename_text = rename ? qs(*rename) : QString();
    v.picker = picker_open;
    v.full = !placement::can_add_tile(d);
    v.drag_tile = drag ? qs(drag->tile) : QString();
    v.tile_count = static_cast<int>(d.tiles.size());
    if (maximized) {
        if (const store::Tile* t = placement::find_tile(d, *maximized)) {
            const store::Camera* cam = find_camera(store.cameras, t->camera_id);
            v.maximized = {{"tileId", qs(t->id)},
                           {"cameraId", qs(t->camera_id)},
                           {"cameraName", cam ? qs(cam->name) : QString()},
                           {"quality", quality_text(t->quality)}};
        }
    }
    // Unlike maximized, a menu whose tile is gone is not cleared in sync_dashboards; the lookup
    // here leaves v.menu empty, so it is not shown.
    if (tile_menu) {
        if (const store::Tile* t = placement::find_tile(d, tile_menu->first)) {
            v.menu = {{"tileId", qs(t->id)},
                      {"x", tile_menu->second.x()},
                      {"y", tile_menu->second.y()},
                      {"quality", quality_text(t->quality)}};
        }
    }
    return v;
}

// The common path of edits to the open dashboard: finds it, applies the change, then schedules a
// save and redraws. Without an open dashboard the change is not run and nothing is saved. The
// reference is good only during the call, as it points into store.dashboards.
void Tarvo::with_dashboard(const std::function<void(store::Dashboard&)>& change) {
    if (page.kind != Page::Kind::Dashboard) return;
    store::Dashboard* d = placement::find_dashboard(store.dashboards, page.id);
    if (!d) return;
    change(*d);
    schedule_save();
    redraw();
}

void Tarvo::new_dashboard() {
    // Counts the dashboards there are, so with two in the store the new one is "Dashboard 3". The
    // name is only a label; lookups go by id.
    const std::size_t n = store.dashboards.size() + 1;
    store::Dashboard d;
    d.id = store::new_id();
    d.name = "Dashboard " + std::to_string(n);
    // Copied before d is moved into the store, since the page is opened by this id.
    const std::string id = d.id;
    store.dashboards.push_back(std::move(d));
    open_page(Page::dashboard(id));
    start_edit();  // redraws
}

void Tarvo::start_edit() {
    if (page.kind != Page::Kind::Dashboard) return;
    const store::Dashboard* d = placement::find_dashboard(store.dashboards, page.id);
    if (!d) return;
    edit_mode = true;
    // Editing works on the whole wall, so a maximised tile is given up.
    maximized.reset();
    // Starts the rename input with the current name; having a value is also what makes
    // rename_dashboard accept text.
    rename = d->name;
    redraw();
}

void Tarvo::rename_dashboard(const QString& text) {
    // A text change of an input that is no longer the current one is stale.
    if (!rename) return;
    const std::string name = text.toStdString();
    // Changes the stored name only; rename keeps the text that editing started with.
    with_dashboard([&](store::Dashboard& d) { d.name = name; });
}

// Removes every dashboard with this id and its entries in the recents, saves at once instead of
// scheduling it, and goes to the list page, as the open page may be the deleted one.
void Tarvo::delete_dashboard(const QString& id) {
    const std::string key = id.toStdString();
    std::erase_if(store.dashboards, [&](const store::Dashboard& d) { return d.id == key; });
    std::erase(store.recents, key);
    store.save();
    go(Page::dashboards());
}

void Tarvo::toggle_favorite() {
    with_dashboard([](store::Dashboard& d) { d.favorite = !d.favorite; });
}

// Takes an id, so it works from the cards whatever page is open, where toggle_favorite acts on the
// open dashboard.
void Tarvo::toggle_star(const QString& id) {
    if (store::Dashboard* d = placement::find_dashboard(store.dashboards, id.toStdString())) {
        d->favorite = !d->favorite;
    }
    schedule_save();
    redraw();
}

void Tarvo::toggle_picker() {
    picker_open = !picker_open;
    redraw();
}

void Tarvo::empty_add() {
    // Skipped when already editing, because start_edit would set the rename text again.
    if (!edit_mode) start_edit();
    picker_open = true;
    redraw();
}

void Tarvo::pick_camera(const QString& camera_id) {
    store::Dashboard* d =
        page.kind == Page::Kind::Dashboard ? placement::find_dashboard(store.dashboards, page.id) : nullptr;
    // There is no dashboard to add to, so the picker just closes.
    if (!d) {
        picker_open = false;
        redraw();
        return;
    }
    // A full dashboard takes no tile; the picker says so and stays open.
    if (placement::add_camera(*d, camera_id.toStdString()) == placement::AddOutcome::Full) return;
    schedule_save();
    picker_open = false;
    redraw();
}

void Tarvo::arrange() {
    with_dashboard([](store::Dashboard& d) { placement::arrange_tiles(d.tiles); });
}

void Tarvo::remove_tile(const QString& tile_id) {
    const std::string id = tile_id.toStdString();
    with_dashboard([&](store::Dashboard& d) { placement::remove_tile(d, id); });
}

// The id is not checked here: sync_dashboards forgets one that is not on the shown dashboard.
void Tarvo::maximize(const QString& tile_id) {
    maximized = tile_id.toStdString();
    redraw();
}

void Tarvo::restore() {
    maximized.reset();
    redraw();
}

void Tarvo::open_tile_menu(const QString& tile_id, double x, double y) {
    tile_menu = std::make_pair(tile_id.toStdString(), QPointF(x, y));
    redraw();
}

void Tarvo::close_tile_menu() {
    tile_menu.reset();
    redraw();
}

void Tarvo::choose_quality(const QString& tile_id, const QString& quality) {
    tile_menu.reset();
    if (page.kind != Page::Kind::Dashboard) return;
    store::Dashboard* d = placement::find_dashboard(store.dashboards, page.id);
    if (!d) return;
    // Stays empty for any text other than "Main" or "Sub", which clears the tile's own choice.
    std::optional<store::Quality> q;
    if (quality == QLatin1String("Main")) q = store::Quality::Main;
    else if (quality == QLatin1String("Sub")) q = store::Quality::Sub;
    if (store::Tile* t = placement::find_tile(*d, tile_id.toStdString())) t->quality = q;
    schedule_save();
    redraw();
}

void Tarvo::reload_tile(const QString& tile_id) {
    // Cleared first, so that the menu is already closed in whichever redraw follows.
    tile_menu.reset();
    if (!refresh_tile(tile_id)) redraw();  // it redraws for a tile it knows
}

// Starts moving or resizing a tile from the pointer's position. Nothing is saved yet, as the
// dashboard has not changed; drag_to makes the changes and grid_up ends the drag.
void Tarvo::begin_drag(const QString& tile_id, double x, double y, bool resize) {
    if (page.kind != Page::Kind::Dashboard) return;
    const store::Dashboard* d = placement::find_dashboard(store.dashboards, page.id);
    if (!d) return;
    const store::Tile* t = placement::find_tile(*d, tile_id.toStdString());
    if (!t) return;
    drag = placement::begin_drag(*t, placement::Point{static_cast<float>(x), static_cast<float>(y)}, resize);
    redraw();
}

void Tarvo::grid_move(double x, double y, bool left_held) {
    if (!drag) return;
    if (left_held) {
        drag_to(static_cast<float>(x), static_cast<float>(y));
        return;
    }
    // The button went up where the grid did not see it: the drag ends
    // without a save of its own.
    drag.reset();
    redraw();
}

void Tarvo::grid_up() {
    if (!drag) return;
    drag.reset();
    schedule_save();
    redraw();
}

// Only remembered: the next drag_to reads the size to relate pointer positions to the grid, so a
// new size needs no redraw here.
void Tarvo::set_grid_bounds(double x, double y, double width, double height) {
    grid_bounds = QRectF(x, y, width, height);
}

void Tarvo::drag_to(float x, float y) {
    if (!drag || page.kind != Page::Kind::Dashboard) return;
    store::Dashboard* d = placement::find_dashboard(store.dashboards, page.id);
    if (!d) return;
    const placement::Size grid{static_cast<float>(grid_bounds.width()), static_cast<float>(grid_bounds.height())};
    // A step reported as NotPainted costs neither a save nor a redraw, which matters as this runs
    // for each pointer move of a drag.
    if (placement::drag_to(*d, *drag, placement::Point{x, y}, grid) == placement::DragStep::NotPainted) return;
    schedule_save();
    redraw();
}

}  // namespace app
