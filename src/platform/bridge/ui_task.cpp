/*
 * Cancels a UI task at most once, marking it dead before stopping its feeder and timer.
 */
#include "platform/bridge/ui_task.h"

#include <QTimer>

namespace tarvo::bridge::detail {

void UiTaskState::cancel() {
    if (cancelled) return;
    cancelled = true;
    feeder.abort();
    if (timer) {
        timer->stop();
        timer->deleteLater();
    }
}

}  // namespace tarvo::bridge::detail
