// The root view: owns the configuration, the received events and the state
// of the pages. QML draws it from its properties (all notified by `changed`)
// and calls its invokable methods; C++ holds every piece of state.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <QPointF>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "app/page.h"
#include "events/event.h"
#include "store/store.h"

namespace app {

class Tarvo : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(RootView)
    QML_UNCREATABLE("The root view is made by the program")

    Q_PROPERTY(PageKind pageKind READ page_kind NOTIFY changed)
    Q_PROPERTY(QString pageId READ page_id NOTIFY changed)
    Q_PROPERTY(bool sidebarHidden READ sidebar_hidden NOTIFY changed)
    Q_PROPERTY(qulonglong unread READ unread_count NOTIFY changed)
    // `unread` in decimal digits, exact for every 64-bit count.
    Q_PROPERTY(QString unreadText READ unread_text NOTIFY changed)
    Q_PROPERTY(QVariantList recents READ recents NOTIFY changed)
    Q_PROPERTY(QVariantList cameras READ cameras NOTIFY changed)
    Q_PROPERTY(bool editMode READ edit_mode_on NOTIFY changed)

public:
    // Page::Kind for QML, same order and values.
    enum PageKind { Cameras, Camera, Dashboards, Dashboard, Events };
    Q_ENUM(PageKind)

    // Debounce of Tarvo::schedule_save.
    static constexpr int save_delay_ms = 400;
    // Events kept in memory, newest first.
    static constexpr std::size_t max_events = 500;

    // Loads the configuration (store::Store::load) and builds the view on it.
    static std::unique_ptr<Tarvo> create();

    // Builds the view on an already loaded configuration: deletes the previous
    // run's thumbnail folder, chooses the start page (dashboards when there
    // is one, else cameras) and loads the newest events.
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

    // Opens the camera dialog; `camera_id` empty for a new camera. The dialog
    // is not part of the program yet: this does nothing.
    Q_INVOKABLE void open_dialog(const QString& camera_id = {});

    // Leaves edit mode; a blank name of the shown dashboard becomes "Dashboard".
    Q_INVOKABLE void finish_edit();

    // Writes the store 400 ms after the last of a burst of calls.
    void schedule_save();
    bool save_pending() const { return save_timer_.isActive(); }
    // Writes a pending debounced save now; used when the window closes so a
    // change made just before quitting is not lost.
    void flush_save();

    // The camera with that id, as {id, name, host, channel}; empty when none.
    Q_INVOKABLE QVariantMap camera(const QString& id) const;
    // The dashboard with that id, as {id, name, favorite}; empty when none.
    Q_INVOKABLE QVariantMap dashboard(const QString& id) const;

    // Asks QML to redraw from the current state.
    void redraw() { emit changed(); }

    PageKind page_kind() const { return static_cast<PageKind>(page.kind); }
    QString page_id() const { return QString::fromStdString(page.id); }
    bool sidebar_hidden() const { return store.sidebar_hidden; }
    qulonglong unread_count() const { return unread; }
    QString unread_text() const { return QString::number(unread); }
    QVariantList recents() const;
    QVariantList cameras() const;
    bool edit_mode_on() const { return edit_mode; }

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

signals:
    void changed();
    // The root element should take the keyboard focus again.
    void focus_requested();

private:
    QTimer save_timer_;
};

}  // namespace app
