// The events page's rows as a list model: the newest events first, at most
// max_event_rows of them, each with its label, its camera's name ("Câmera
// removida" when no stored camera has its id), its local time and its
// snapshot file.
//
// The page holds rows it needs in place: those in its view and the one with
// the keyboard's focus (EventHold). New rows still come in at the head, but
// a batch whose removal at the tail would take a held row waits: the rows a
// user looks at or points at never leave from under the pointer.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <QHash>
#include <QString>
#include <QVariant>

#include "app/list_model.h"
#include "events/event.h"
#include "store/records.h"

namespace app {

// Rows the events page draws, whatever the number of events kept.
inline constexpr std::size_t max_event_rows = 300;

struct EventRow {
    enum Role { EventIdRole = Qt::UserRole + 1, LabelRole, CameraIdRole, CameraNameRole, TimeRole, ThumbRole };

    std::string id;
    std::string label;  // events::Event::label
    std::string camera_id;
    std::string camera_name;
    std::string time;  // "%d/%m %H:%M:%S", local time; "" when no date holds it
    QString thumb;     // the snapshot as a file URL; "" when the event has none

    const std::string& key() const { return id; }
    QVariant value(int role) const;
    // eventId, label, cameraId, cameraName, time, thumb
    static QHash<int, QByteArray> role_names();
    bool operator==(const EventRow&) const = default;
};

// The rows of the first `limit` events (newest first, as kept). A camera's
// name is that of the first stored camera with the event's camera id.
std::vector<EventRow> event_rows(const std::vector<events::Event>& events, const std::vector<store::Camera>& cameras,
                                 std::size_t limit = max_event_rows);

// The rows of `shown` built again from `events` (names and times as they
// are now), in the same order and no others; a row whose event is no longer
// in `events` stays as it was.
std::vector<EventRow> event_rows_again(const std::vector<EventRow>& shown, const std::vector<events::Event>& events,
                                       const std::vector<store::Camera>& cameras);

class EventList;

// What the events page tells the event list beside reading its rows, and
// what it hears back (QML: `tarvo.eventHold`).
//
//   eventHold.rows = lastRowInViewOrFocused + 1   // 0: nothing held
//   onSettled: ...                                // every change is complete
class EventHold : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    // The rows before this index are held: no batch removes them.
    Q_PROPERTY(int rows READ rows WRITE set_rows NOTIFY rowsChanged)

public:
    explicit EventHold(const EventList& list, QObject* parent = nullptr) : QObject(parent), list_(list) {}

    int rows() const { return rows_; }
    void set_rows(int rows);

    // The row of the event `eventId` now; -1 when it has none.
    Q_INVOKABLE int indexOf(const QString& eventId) const;

Q_SIGNALS:
    void rowsChanged();
    // After each change of the rows, once the views have heard all of it:
    // a view that puts itself back in place after a change does it here.
    void settled();

private:
    const EventList& list_;
    int rows_ = 0;
};

class EventList : public ListModel<EventRow> {
    Q_OBJECT
    QML_ANONYMOUS

public:
    explicit EventList(QObject* parent = nullptr);

    EventHold* hold() const { return hold_; }

    // The rows become `rows` (ListModel::update). No rows, nothing held.
    void set_rows(std::vector<EventRow> rows);
    // Rows of new events, newest first, come in before the others and the
    // oldest go beyond `cap` rows: one insertion at the head, one removal
    // at the tail. False, with nothing changed, while that removal would
    // take a held row: the caller offers them again once the page holds
    // fewer (EventHold::rowsChanged).
    bool add_newest(std::vector<EventRow> fresh, std::size_t cap = max_event_rows);
    // A batch was refused and has not come in since.
    bool waiting() const { return waiting_; }

private:
    EventHold* hold_;
    bool waiting_ = false;
};

}  // namespace app
