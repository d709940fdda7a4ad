/*
 * Builds the events page's rows from events and cameras, and changes the list without pulling rows
 * from under a reader. New events are put in front up to a cap; when that would push out rows the
 * hold still covers, the list refuses them and notes that it is waiting. Changes that go through
 * are followed by the hold's settled signal.
 */
#include "app/event_list.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <unordered_map>

#include <QUrl>

#include "app/event_time.h"
#include "store/data_dir.h"
#include "store/id.h"

namespace app {

QVariant EventRow::value(int role) const {
    switch (role) {
    case EventIdRole: return QString::fromStdString(id);
    case LabelRole: return QString::fromStdString(label);
    case CameraIdRole: return QString::fromStdString(camera_id);
    case CameraNameRole: return QString::fromStdString(camera_name);
    case TimeRole: return QString::fromStdString(time);
    case ThumbRole: return thumb;
    default: return {};
    }
}

QHash<int, QByteArray> EventRow::role_names() {
    return {{EventIdRole, "eventId"},       {LabelRole, "label"}, {CameraIdRole, "cameraId"},
            {CameraNameRole, "cameraName"}, {TimeRole, "time"},   {ThumbRole, "thumb"}};
}

std::vector<EventRow> event_rows(const std::vector<events::Event>& events, const std::vector<store::Camera>& cameras,
                                 std::size_t limit) {
    // An index by id, so each event costs one lookup instead of a walk through the cameras; the
    // first camera with an id wins. Its views and pointers are good while cameras is unchanged.
    std::unordered_map<std::string_view, const store::Camera*> first_of;
    for (const store::Camera& c : cameras) first_of.try_emplace(c.id, &c);
    // The folder of Event::thumb_path as a URL, made once rather than for
    // every row (and the folder not created again).
    const QString folder =
        QUrl::fromLocalFile(QString::fromStdString((store::data_dir() / "events").string()) + '/').toString();
    read_time_zone();  // once for all rows

    const std::size_t n = std::min(limit, events.size());
    std::vector<EventRow> rows;
    rows.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const events::Event& e = events[i];
        const auto camera = first_of.find(e.camera_id);
        EventRow row{e.id, e.label(), e.camera_id,
                     camera == first_of.end() ? std::string("Câmera removida") : camera->second->name,
                     event_time_text(e.ts), {}};
        // The name Event::thumb_path gives the snapshot.
        const auto name = e.thumb ? store::id_file_name(e.id, ".jpg") : std::nullopt;
        // Encoded because characters such as '%' or '#' in a file name would be read as URL
        // syntax. Without a snapshot or a file name, thumb stays empty.
        if (name) row.thumb = folder + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(*name)));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Rebuilds the rows already shown, for instance with new camera names, keeping their order and
// number. A row whose event is no longer in events stays as it was.
std::vector<EventRow> event_rows_again(const std::vector<EventRow>& shown, const std::vector<events::Event>& events,
                                       const std::vector<store::Camera>& cameras) {
    std::unordered_map<std::string_view, const events::Event*> by_id;
    for (const events::Event& e : events) by_id.try_emplace(e.id, &e);
    std::vector<events::Event> found;
    std::vector<std::size_t> at;  // where each found one is in `shown`
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto e = by_id.find(shown[i].id);
        if (e == by_id.end()) continue;
        found.push_back(*e->second);
        at.push_back(i);
    }
    std::vector<EventRow> built = event_rows(found, cameras, found.size());
    std::vector<EventRow> out = shown;
    // With a, b and c shown and only a and c found, at is {0, 2}: the two built rows replace the
    // first and third, and b keeps its old row.
    for (std::size_t k = 0; k < built.size(); ++k) out[at[k]] = std::move(built[k]);
    return out;
}

void EventHold::set_rows(int rows) {
    // A negative count is taken as 0, so add_newest can cast it to an unsigned type.
    rows = std::max(rows, 0);
    if (rows == rows_) return;
    rows_ = rows;
    emit rowsChanged();
}

int EventHold::indexOf(const QString& eventId) const {
    const std::string id = eventId.toStdString();
    const std::vector<EventRow>& rows = list_.rows();
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const EventRow& r) { return r.id == id; });
    return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
}

EventList::EventList(QObject* parent) : ListModel(parent), hold_(new EventHold(*this, this)) {}

void EventList::set_rows(std::vector<EventRow> rows) {
    update(std::move(rows));
    // An empty list has nothing to hold or to wait for.
    if (count() == 0) {
        hold_->set_rows(0);
        waiting_ = false;
    }
    emit hold_->settled();
}

bool EventList::add_newest(std::vector<EventRow> fresh, std::size_t cap) {
    const std::size_t coming = std::min(fresh.size(), cap);
    if (coming == 0) return true;
    // How many old rows still fit: with a cap of 100, 100 rows and 5 coming, 95 are kept. A hold
    // of 98 rows then refuses the new ones, while a hold of 90 lets them in. If no old row would
    // drop out, the hold does not matter.
    const std::size_t kept = std::min(rows().size(), cap - coming);
    if (kept < rows().size() && kept < static_cast<std::size_t>(hold_->rows())) {
        waiting_ = true;
        return false;
    }
    waiting_ = false;
    prepend(std::move(fresh), cap);
    emit hold_->settled();
    return true;
}

}  // namespace app
