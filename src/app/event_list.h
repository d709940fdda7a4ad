// The events page's rows as a list model: the newest events first, at most
// max_event_rows of them, each with its label, its camera's name ("Câmera
// removida" when no stored camera has its id), its local time and its
// snapshot file.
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

class EventList : public ListModel<EventRow> {
    Q_OBJECT
    QML_ANONYMOUS

public:
    using ListModel::ListModel;
};

}  // namespace app
