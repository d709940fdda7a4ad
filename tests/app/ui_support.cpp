#include "ui_support.h"

#include <cstdlib>
#include <string>

#include <QDir>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "app/shell/ui.h"
#include "support/qml_warnings.h"
#include "support/x_server.h"

namespace tarvo_test {

QGuiApplication& qt_app() {
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        // Each test process draws on an X server of its own: tests run in
        // parallel, and on a shared server without a window manager only one
        // window at a time can hold the keyboard focus that key bindings need.
        tarvo::testing::use_private_x_server();
        tarvo::testing::fail_on_qml_warnings();
        auto* a = new QGuiApplication(argc, argv);
        app::init_ui(*a);
        return a;
    }();
    return *app;
}

// Walks the visual tree, which holds every shown item whatever its QObject
// parent is (items made by Repeaters and Loaders included).
QQuickItem* find(QQuickItem* item, const QString& name) {
    if (!item) return nullptr;
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = find(child, name)) return found;
    }
    return nullptr;
}

QQuickItem* find(QQuickWindow* window, const QString& name) {
    if (!window) return nullptr;
    if (QQuickItem* item = find(window->contentItem(), name)) return item;
    return window->findChild<QQuickItem*>(name);
}

bool shown(QQuickWindow* window, const QString& name) {
    QQuickItem* item = find(window, name);
    return item && item->isVisible() && item->width() > 0 && item->height() > 0;
}

QPointF centre(QQuickItem* item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)); }

void hover(QQuickWindow* window, QQuickItem* item) {
    if (!item) {
        ADD_FAILURE() << "hover over a missing item";
        return;
    }
    QTest::mouseMove(window, centre(item).toPoint());
    QTest::qWait(20);
}

void click(QQuickWindow* window, QQuickItem* item) {
    if (!item) {
        ADD_FAILURE() << "click on a missing item";
        return;
    }
    hover(window, item);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre(item).toPoint());
    QTest::qWait(20);
}

void wheel(QQuickWindow* window, QPoint p, int notches) {
    QWheelEvent event(p, window->mapToGlobal(p), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QGuiApplication::sendEvent(window, &event);
}

bool wait_for(const std::function<bool()>& cond, int ms) {
    return QTest::qWaitFor(cond, ms);
}

QImage save_screen(QQuickWindow* window, const QString& name) {
    QImage img = window->grabWindow();
    QDir().mkpath(QStringLiteral(TARVO_SCREENS_DIR));
    img.save(QStringLiteral(TARVO_SCREENS_DIR "/%1.png").arg(name));
    return img;
}

}  // namespace tarvo_test
