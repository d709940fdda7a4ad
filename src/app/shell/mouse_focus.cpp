#include "app/shell/mouse_focus.h"

#include <QEvent>
#include <QMetaProperty>
#include <QQuickItem>
#include <QQuickWindow>

namespace app {

namespace {

bool from_keyboard(int reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

// Qt Quick Controls keep how a control got the focus in its focusReason,
// which its visualFocus (and so its ring) follows; other items have none.
void make_mouse_focus(QQuickItem* item) {
    const QMetaObject* meta = item->metaObject();
    const int index = meta->indexOfProperty("focusReason");
    if (index < 0) return;
    QMetaProperty reason = meta->property(index);
    if (!reason.isWritable() || !from_keyboard(reason.read(item).toInt())) return;
    reason.write(item, QVariant::fromValue(Qt::MouseFocusReason));
}

class ClearRingOnPress : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::TouchBegin) {
            if (auto* window = qobject_cast<QQuickWindow*>(watched)) {
                for (QQuickItem* i = window->activeFocusItem(); i; i = i->parentItem()) make_mouse_focus(i);
            }
        }
        return false;
    }
};

}  // namespace

void clear_ring_on_press(QQuickWindow* window) { window->installEventFilter(new ClearRingOnPress(window)); }

}  // namespace app
