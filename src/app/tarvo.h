// The root view: owns the configuration, the received events and the state
// of the pages. C++ holds every piece of state; QML draws it from list
// models and properties, each with its own change signal, and calls the
// invokable methods. After changing the state, call redraw(): it brings the
// models and properties up to the state, announcing only what changed.
//
// Where the pages hook in (QML, Main.qml): the page slot
// chooses the page by `pageKind`, the overlay above it hosts the camera
// dialog. A list of a new page is one more model of the form in
// app/list_model.h, filled in sync().
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "app/camera_list.h"
#include "app/dashboard_cards.h"
#include "app/event_list.h"
#include "app/page.h"
#include "app/picker_rows.h"
#include "app/placement/placement.h"
#include "app/recent_list.h"
#include "app/second_click.h"
#include "app/thumb_pictures.h"
#include "app/video_registry.h"
#include "app/wall_state.h"
#include "app/wall_tiles.h"
#include "dialog/add_camera.h"
#include "events/event.h"
#include "platform/async/channel.h"
#include "platform/async/task.h"
#include "platform/bridge/ui_task.h"
#include "store/store.h"

namespace app {

class Tarvo : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(RootView)
    QML_UNCREATABLE("The root view is made by the program")

    Q_PROPERTY(PageKind pageKind READ page_kind NOTIFY pageChanged)
    Q_PROPERTY(QString pageId READ page_id NOTIFY pageChanged)
    Q_PROPERTY(bool sidebarHidden READ sidebar_hidden NOTIFY sidebarHiddenChanged)
    // The count as a JS number, for comparisons in QML.
    Q_PROPERTY(double unread READ unread_count NOTIFY unreadChanged)
    // `unread` in decimal digits, exact for every 64-bit count.
    Q_PROPERTY(QString unreadText READ unread_text NOTIFY unreadChanged)
    Q_PROPERTY(bool editMode READ edit_mode_on NOTIFY editModeChanged)
    // List models are typed by their base here, which offers QML all it
    // reads (rows, count) in a form qmllint can follow: the classes derive
    // from it through a template.
    // The sidebar's recent rows (recent_list.h).
    Q_PROPERTY(app::ListModelBase* recents READ recents_model CONSTANT)
    // Every camera, in store order (camera_list.h).
    Q_PROPERTY(app::ListModelBase* cameras READ cameras_model CONSTANT)
    // The camera of the camera page as {id, name, host, channel}; empty on
    // other pages and for an id no camera has.
    Q_PROPERTY(QVariantMap shownCamera READ shown_camera NOTIFY shownCameraChanged)

public:
    // Page::Kind for QML, same order and values.
    enum PageKind { Cameras, Camera, Dashboards, Dashboard, Events };
    Q_ENUM(PageKind)

    // Debounce of Tarvo::schedule_save.
    static constexpr int save_delay_ms = 400;
    // Events kept in memory, newest first.
    static constexpr std::size_t max_events = 500;

    // Loads the configuration file (store::Store::load_file), builds the view
    // on it and starts reading the keychain vault (load_vault): the window
    // never waits on the secret store. Without a `session_bus` (see
    // platform/keychain/session_bus.h) the vault is unavailable for the run,
    // with that error, and nothing asks the secret store.
    static std::unique_ptr<Tarvo> create(tarvo::Result<void> session_bus = {});

    // Builds the view on an already loaded configuration: starts the event
    // receiver, deletes the previous run's thumbnail folder, chooses the
    // start page (dashboards when there is one, else cameras), loads the
    // newest events, starts the event watchers and, on the dashboards page,
    // refreshes the thumbnails.
    explicit Tarvo(store::Store store, QObject* parent = nullptr);
    ~Tarvo() override;

    // Opens a page: touches the recents for a camera or dashboard page, resets
    // `unread` for the events page; when the page changes, clears the old
    // page's transient state. Puts the focus back on the root and schedules
    // a save.
    void go(Page target);
    Q_INVOKABLE void go(PageKind kind, const QString& id = {});

    // The Back action (Escape): closes or leaves the innermost open thing.
    Q_INVOKABLE void back();

    // The ToggleSidebar action: flips the store's sidebar_hidden and schedules
    // a save.
    Q_INVOKABLE void toggle_sidebar();

    // ---- Camera dialog (camera_dialog.cpp).
    // The open dialog, or null; the overlay shows it while there is one.
    Q_PROPERTY(dialog::AddCamera* dialog READ dialog_view NOTIFY dialogChanged)
    // Opens the camera dialog (replacing an open one): add mode with an
    // empty id, else edit mode for the camera with that id and its password
    // (add mode with an empty password when no camera has it). The hosts of
    // all stored cameras are the dialog's known hosts.
    Q_INVOKABLE void open_dialog(const QString& camera_id = {});
    // Drops the dialog and the subscription to its events.
    Q_INVOKABLE void close_dialog();
    // A press on the backdrop around the dialog now is the second click of
    // the double click that opened it (within the platform's double-click
    // interval of the opening), which the backdrop ignores.
    Q_INVOKABLE bool dialog_opening() const { return dialog_opened_.held(); }
    dialog::AddCamera* dialog_view() const { return dialog_.get(); }

    // Leaves edit mode; a blank name of the shown dashboard becomes "Dashboard".
    Q_INVOKABLE void finish_edit();

    // Asked by every remove button (a camera card's, a tile's in edit mode,
    // the dashboard's) before it deletes: false while the last deletion let
    // through is more recent than the platform's double-click interval, so
    // the second click of a double click never deletes what slid under the
    // pointer; true otherwise, and that interval starts again.
    Q_INVOKABLE bool removal_allowed();
    // Presses of remove buttons are being ignored now.
    bool removals_held() const;

    // Writes the store save_delay after the last of a burst of calls.
    void schedule_save();
    bool save_pending() const { return save_task.pending(); }
    // The debounce of schedule_save, save_delay_ms unless changed. Tests
    // that check a change left a save pending lengthen it: on a loaded
    // machine the 400 ms can pass between the change and the check.
    void set_save_delay(std::chrono::milliseconds delay) { save_delay_ = delay; }
    // Writes a pending debounced save now; used when the window closes so a
    // change made just before quitting is not lost.
    void flush_save();

    // Brings what QML reads up to the state (models row by row, properties
    // that changed), then emits changed().
    void redraw();

    // As QML was last told (redraw()).
    PageKind page_kind() const { return static_cast<PageKind>(shown_.page.kind); }
    QString page_id() const { return QString::fromStdString(shown_.page.id); }
    bool sidebar_hidden() const { return shown_.sidebar_hidden; }
    double unread_count() const { return static_cast<double>(shown_.unread); }
    QString unread_text() const { return QString::number(shown_.unread); }
    bool edit_mode_on() const { return shown_.edit_mode; }
    QVariantMap shown_camera() const { return shown_.camera; }
    RecentList* recents_model() const { return recents_; }
    CameraList* cameras_model() const { return cameras_; }

    // State. Read and written on the UI thread only; call redraw() after
    // changing it from outside.
    store::Store store;
    Page page;
    std::optional<std::string> maximized;                        // tile shown alone
    std::optional<std::pair<std::string, QPointF>> tile_menu;    // tile id, anchor in the window
    std::vector<events::Event> events;                           // newest first
    std::map<std::string, std::filesystem::path> thumbs;         // camera id -> thumbnail file
    std::uint64_t unread = 0;
    bool edit_mode = false;
    bool picker_open = false;
    // The pending debounced save; replacing it cancels the one before.
    tarvo::bridge::UiTask save_task;

    // Reads the store's pending vault off the UI thread for at most
    // `deadline` (a secret store that has not answered by then leaves it
    // unavailable for the run), then settles it (vault.cpp).
    void load_vault(std::chrono::steady_clock::duration deadline = store::kVaultDeadline);
    // The store takes what the vault read found; the live pictures that
    // waited for it (waits_for_vault) start with their passwords.
    void settle_vault(store::VaultRead read);
    // While the vault is pending, the pictures of a camera with a user wait
    // for its password instead of asking the camera without one.
    bool waits_for_vault(std::string_view camera_id) const;
    // What the picture of a camera whose password the run cannot have
    // (store::Store::lacks_password: the keychain could not be read) shows
    // instead of asking the camera without one.
    static constexpr std::string_view kNoPasswordText = "Senha indisponível: chaveiro inacessível";
    // The vault being read.
    tarvo::bridge::UiTask vault_task;
    // Runs the write the vault needs now (store::Store::next_vault_write) on
    // the network runtime, one at a time: a change made while one runs is
    // written when it ends. How a write ended is logged by the store.
    void write_vault();
    // The vault write running.
    tarvo::bridge::UiTask vault_write_task;
    // For the application's end, once its event loop has stopped: waits for
    // the vault write running and then writes what is still unwritten,
    // blocking, store::kVaultDeadline in all from the first call at most
    // (store::Store::finish_vault_writes). A password saved just before
    // quitting is then in the keychain at the next start.
    void finish_vault_writes();

    // ---- Dashboards: list page, wall, placement, editing, picker, tile menu
    // (dashboards.cpp).
    // Cards of the dashboards page (dashboard_cards.h): every dashboard, and
    // the favourites, each in store order; a card's `tiles` is its
    // miniature's own model, changed only where its tiles, a camera's name
    // or a thumbnail changed.
    Q_PROPERTY(app::ListModelBase* dashboards READ dashboards_model CONSTANT)
    Q_PROPERTY(app::ListModelBase* favoriteDashboards READ favorite_dashboards_model CONSTANT)
    // The shown dashboard's wall (wall_state.h).
    Q_PROPERTY(app::WallState* wall READ wall CONSTANT)
    // The tiles of the shown dashboard (empty on other pages).
    Q_PROPERTY(app::ListModelBase* wallTiles READ wall_tiles_model CONSTANT)
    // The picker's rows (picker_rows.h), for the shown dashboard.
    Q_PROPERTY(app::ListModelBase* pickerRows READ picker_rows_model CONSTANT)

public:
    // Appends "Dashboard {n}" (n = count + 1), opens it and starts editing.
    Q_INVOKABLE void new_dashboard();
    // Edit mode for the shown dashboard, with a name input holding its name.
    Q_INVOKABLE void start_edit();
    // The name input's text changed: the shown dashboard takes it as typed.
    Q_INVOKABLE void rename_dashboard(const QString& text);
    // Removes the dashboard and its recents entry, writes the store at once
    // and shows the dashboards page.
    Q_INVOKABLE void delete_dashboard(const QString& id);
    // "fav" on the wall: flips the shown dashboard's favourite flag.
    Q_INVOKABLE void toggle_favorite();
    // The star of a card: flips the flag of the first dashboard with the id.
    Q_INVOKABLE void toggle_star(const QString& id);
    Q_INVOKABLE void toggle_picker();
    // "empty-add": edit mode if needed, then the picker opens.
    Q_INVOKABLE void empty_add();
    // A picker row: adds a 4 x 4 tile of the camera to the shown dashboard
    // at the first free place, else rearranges all tiles; closes the picker.
    Q_INVOKABLE void pick_camera(const QString& camera_id);
    // "auto": arranges the shown dashboard's tiles evenly.
    Q_INVOKABLE void arrange();
    // "rm-{}": removes the tile from the shown dashboard.
    Q_INVOKABLE void remove_tile(const QString& tile_id);
    Q_INVOKABLE void maximize(const QString& tile_id);
    Q_INVOKABLE void restore();
    // Right button on a tile in view mode; anchor in window pixels.
    Q_INVOKABLE void open_tile_menu(const QString& tile_id, double x, double y);
    Q_INVOKABLE void close_tile_menu();
    // "m-auto", "m-main", "m-sub": quality "auto", "Main" or "Sub".
    Q_INVOKABLE void choose_quality(const QString& tile_id, const QString& quality);
    // "m-refresh": closes the menu and restarts the tile's picture.
    Q_INVOKABLE void reload_tile(const QString& tile_id);
    // Left button down on "mover-{}" (resize false) or "resize-{}" (true),
    // at window pixels (x, y).
    Q_INVOKABLE void begin_drag(const QString& tile_id, double x, double y, bool resize);
    // Mouse move over the grid area: a step of the drag while the left
    // button is held; without it the drag ends unsaved.
    Q_INVOKABLE void grid_move(double x, double y, bool left_held);
    // Left button up over the grid area: the drag ends and is saved.
    Q_INVOKABLE void grid_up();
    // The grid area's bounds as last laid out, window pixels.
    Q_INVOKABLE void set_grid_bounds(double x, double y, double width, double height);

    // One step of the running drag with the mouse at (x, y), window pixels.
    void drag_to(float x, float y);
    // Applies `change` to the shown dashboard, then saves (debounced) and
    // redraws; nothing at all when the page shows no existing dashboard.
    void with_dashboard(const std::function<void(store::Dashboard&)>& change);

    DashboardCards* dashboards_model() const { return cards_.all(); }
    DashboardCards* favorite_dashboards_model() const { return cards_.favorites(); }
    // The thumbnails as the cards draw them; the window's image provider
    // "thumbs" serves them (thumb_pictures.h).
    const std::shared_ptr<ThumbPictures>& thumb_pictures() const { return thumb_pictures_; }
    WallState* wall() const { return wall_; }
    WallTiles* wall_tiles_model() const { return wall_tiles_; }
    PickerRows* picker_rows_model() const { return picker_rows_; }

    std::optional<placement::Drag> drag;                 // tile drag in progress
    QRectF grid_bounds;                                   // grid area as last laid out, window pixels
    // The name input while editing: its text when it was made. QML holds the
    // input itself; it exists exactly while this is set.
    std::optional<std::string> rename;

private:
    // Brings the cards, the wall, its tiles and the picker's rows up to the
    // state; part of redraw().
    void sync_dashboards();
    WallState::Values wall_values(const store::Dashboard& shown) const;

    std::shared_ptr<ThumbPictures> thumb_pictures_ = std::make_shared<ThumbPictures>();
    DashboardCardDeck cards_{this};
    WallState* wall_;
    WallTiles* wall_tiles_;
    PickerRows* picker_rows_;

public:
    // ---- end of dashboards

    // ---- Live video views (videos.cpp). Every live picture is a
    // video::VideoView that the root view keeps under a key saying which
    // place shows which stream:
    //   "cam:{camera id}:sub"    card of the cameras page: sub stream, zoom 1
    //   "cam:{camera id}:main"   camera page: main stream, zoom 1
    //   "tile:{tile id}:{Main|Sub}"  grid tile: the tile's quality (automatic
    //                            is Sub), its stored zoom and centre; every
    //                            change of them is written back to the tile
    //                            and saved (debounced)
    //   "max:{tile id}:{Main|Sub}"   maximised tile: automatic is Main
    // A view is kept while something asks for it. One that nothing asks for
    // any more is released at the end of the event-loop turn, after the new
    // page has taken its own, so a stream that the old and the new page both
    // show keeps its session.
    //
    // QML: the item LiveVideo asks for the view of its place and draws it,
    //   LiveVideo { tarvo: root.tarvo; place: RootView.GridTile; placeId: tileId;
    //               quality: quality; active: live }
    // (place CameraCard or CameraPage with a camera id, GridTile or MaxTile
    // with a tile id and its quality; `active` false lets the view go). Its
    // VideoRequest (video_request.h) calls video_for(holder, place, id) when
    // that key changes: the holder keeps the view until it asks for another
    // one, for none (empty id) or is destroyed.
    enum VideoPlace { CameraCard, CameraPage, GridTile, MaxTile };
    Q_ENUM(VideoPlace)

    // The view of `place` (a VideoPlace) for a camera or tile id, held by
    // `holder`; with an empty id the holder lets its view go and gets null.
    Q_INVOKABLE QObject* video_for(QObject* holder, int place, const QString& id);
    // The key of a place: "cam:{id}:sub", "cam:{id}:main", "tile:{id}:{q}"
    // or "max:{id}:{q}" with the tile's quality resolved.
    std::string video_key(VideoPlace place, std::string_view id) const;
    // The view kept under `key`, else a new one on the camera's stream at
    // `quality` (store::Store::spec; none for an unknown camera: the view
    // then shows "Câmera removida") starting at zoom, cx, cy. Kept while
    // `holder` asks for it, or without holder to the end of this turn.
    video::VideoView* video(const std::string& key, std::string_view camera_id, store::Quality quality,
                            float zoom, float cx, float cy, QObject* holder = nullptr);
    // Makes a tile's picture start over: forgets both streams of its camera
    // in the stream hub, drops the tile's grid and maximised views, has
    // their VideoRequests ask again (so they open new connections) and
    // redraws. Nothing, and false, for an unknown tile.
    Q_INVOKABLE bool refresh_tile(const QString& tile_id);
    // Makes the pictures of the cameras `of` picks start over, as
    // refresh_tile does for a tile's.
    void restart_videos(const std::function<bool(std::string_view camera_id)>& of);
    // The view kept under `key`, or null.
    video::VideoView* kept_video(std::string_view key) const;
    // Keys of the kept views, sorted.
    std::vector<std::string> video_keys() const;

    // "del-{}": deletes the camera (its tiles, recents entry and password go
    // with it) and writes the configuration at once.
    Q_INVOKABLE void remove_camera(const QString& camera_id);

private:
    // A kept tile view changed its zoom or centre.
    void video_changed(const std::string& key, const video::VideoView& view);
    // Drops the kept views whose key matches: their holders ask again and get
    // new views made from the current configuration; the old views go at
    // the end of this turn, so a stream both ask for keeps its session.
    // Redraws.
    void renew_videos(const std::function<bool(const std::string& key)>& match);

    VideoRegistry videos_;

public:
    // ---- end of live video views

    // ---- Device events, event watchers and thumbnails (device_work.cpp).
    // Events reach the root view through one unbounded channel: every
    // watcher and per-event task sends on a copy of `events_tx`, and the
    // receiver (`events_task`, a bridge pump) puts each at the head of
    // `events` on the UI thread, keeps the newest max_events and counts it
    // as unread unless the events page shows.
    //
    // QML: `Repeater { model: tarvo.eventList }` with the roles of
    // event_list.h, at most max_event_rows rows, filled while the events
    // page shows.
    Q_PROPERTY(app::ListModelBase* eventList READ event_list_model CONSTANT)
    // The events page's hold on rows of eventList (event_list.h).
    Q_PROPERTY(app::EventHold* eventHold READ event_hold CONSTANT)

public:
    // Aborts every running watcher and starts one per device (host and HTTP
    // port, ascending: host byte by byte, then port) among the cameras
    // without a custom RTSP address, with the user and password of the
    // device's first camera in stored order and the channels of all its
    // cameras (none for a device whose password is not known, see
    // watch_plan.h). Call after any change of the cameras that has been
    // saved. While the vault is pending none starts: settling it starts
    // them.
    void restart_watchers();

    // Asks every camera without a custom RTSP address for a snapshot on the
    // network runtime, kSnapshotsAtOnce (thumbnails.h) at a time in stored
    // order; each picture, as it arrives, is stored as the camera's new file
    // in the thumbnail folder and then takes the place of the camera's old
    // file (deleted) in `thumbs`, with a redraw. A newer refresh replaces an
    // older one, which then applies nothing more and whose requests not sent
    // yet are never sent (those already sent run to their end). Called on
    // every visit of the dashboards page.
    // While the vault is pending nothing is asked: settling it refreshes
    // the thumbnails if the dashboards page shows then.
    void refresh_thumbs();
    // A refresh has not brought all its pictures yet.
    bool thumbs_pending() const { return thumbs_task.pending(); }

    // A copy of the sending side of the event channel.
    tarvo::async::Sender<events::Event> event_sender() const { return events_tx; }
    // The watchers running now, one per device.
    std::size_t watcher_count() const { return watchers.size(); }

    EventList* event_list_model() const { return event_list_; }
    EventHold* event_hold() const { return event_list_->hold(); }

private:
    // The receiver's step for one event.
    void receive_event(events::Event e);

    tarvo::async::Sender<events::Event> events_tx;
    tarvo::bridge::UiTask events_task;
    std::vector<tarvo::async::AbortOnDrop> watchers;  // dropping one aborts its watcher
    tarvo::bridge::UiTask thumbs_task;  // the refresh's pictures as they come
    tarvo::bridge::UiTask thumbs_job;   // its end, for a failure
    // Stops the running refresh's requests that have not started.
    std::stop_source thumbs_stop;
    // Received events are shown at most once a frame: the first time at the
    // next turn of the event loop, later ones kEventRedrawGap after the last,
    // so a flood costs one change a frame, not one per event.
    void show_events_soon();
    // Shows the events received since the last time as one change: their
    // rows come in at the head of the event list in one insertion (the
    // oldest rows leave its tail in one removal) while the events page
    // shows, and the unread count is told once. The rest of the view is not
    // redrawn: nothing else depends on the events.
    void show_new_events();
    // On the events page, the rows of events not in the event list yet come
    // in at its head, unless the list refuses them for rows the page holds:
    // they are offered again when it holds fewer.
    void show_new_rows();
    static constexpr std::chrono::milliseconds kEventRedrawGap{16};
    tarvo::bridge::UiTask events_redraw_;
    std::chrono::steady_clock::time_point events_redrawn_at_;
    EventList* event_list_;

public:
    // ---- end of device events

signals:
    // A redraw: every model and property is up to the state.
    void changed();
    void pageChanged();
    void sidebarHiddenChanged();
    void unreadChanged();
    void editModeChanged();
    void shownCameraChanged();
    // The root element should take the keyboard focus again.
    void focusRequested();
    void dialogChanged();

private:
    using EventChannel = std::pair<tarvo::async::Sender<events::Event>, tarvo::async::Receiver<events::Event>>;
    Tarvo(store::Store store, EventChannel channel, QObject* parent);

    // go() without the redraw.
    void open_page(Page target);

    // What QML was last told of the plain values.
    struct Shown {
        Page page;
        bool sidebar_hidden = false;
        std::uint64_t unread = 0;
        bool edit_mode = false;
        QVariantMap camera;
    };
    Shown shown_;
    RecentList* recents_;
    CameraList* cameras_;

    // Closes on Close; on Saved stores the cameras (passwords into the vault,
    // a camera with a stored id replaced in place, others appended), drops
    // every video view so they are made again from the new cameras, writes
    // the configuration at once and restarts the event watchers; when done,
    // closes the dialog and shows the cameras page.
    void dialog_event(const dialog::DialogEvent& event);

    // deleteLater: the dialog may be closed from inside one of its own
    // handlers.
    struct DeleteLater {
        void operator()(QObject* o) const { o->deleteLater(); }
    };
    std::unique_ptr<dialog::AddCamera, DeleteLater> dialog_;
    QMetaObject::Connection dialog_sub_;
    // The camera an edit dialog was opened for and the password it was given:
    // a save that leaves that password as it was does not store it again, so
    // an edit begun while the vault was still being read cannot write the
    // empty text it was shown over the stored password.
    std::optional<std::pair<std::string, std::string>> dialog_password_;
    // The last deletion removal_allowed() let through.
    SecondClick last_removal_;
    // The last opening of the dialog.
    SecondClick dialog_opened_;
    // When the vault writes left at the end are given up.
    std::optional<std::chrono::steady_clock::time_point> vault_writes_end_by_;
    std::chrono::milliseconds save_delay_{save_delay_ms};
};

}  // namespace app
