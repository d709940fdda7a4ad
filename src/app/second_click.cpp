/*
 * Compares the time since start() with the current double-click interval.
 */
#include "app/second_click.h"

#include <QGuiApplication>
#include <QStyleHints>

namespace app {

bool SecondClick::held() const {
    // elapsed() is undefined before start(), hence isValid() first.
    return since_.isValid() && since_.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

}  // namespace app
