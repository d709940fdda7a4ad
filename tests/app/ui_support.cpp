#include "ui_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app/ui.h"

namespace tarvo_test {

namespace {

// Each test process draws on an X server of its own: tests run in parallel,
// and on a shared server without a window manager only one window at a time
// can hold the keyboard focus that key bindings need.
pid_t private_server = 0;

void stop_private_server() {
    if (private_server > 0) {
        ::kill(private_server, SIGTERM);
        ::waitpid(private_server, nullptr, 0);
        private_server = 0;
    }
}

void start_private_server() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return;
    }
    if (pid == 0) {
        ::close(fds[0]);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        const std::string fd = std::to_string(fds[1]);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string display;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') display += c;
    ::close(fds[0]);
    if (display.empty()) {  // no Xvfb here: use the display we were given
        ::waitpid(pid, nullptr, WNOHANG);
        return;
    }
    private_server = pid;
    ::setenv("DISPLAY", (":" + display).c_str(), 1);
    std::atexit(stop_private_server);
}

}  // namespace

QGuiApplication& qt_app() {
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        start_private_server();
        auto* a = new QGuiApplication(argc, argv);
        app::init_ui(*a);
        return a;
    }();
    return *app;
}

// Walks the visual tree, which holds every shown item whatever its QObject
// parent is (items made by Repeaters and Loaders included).
static QQuickItem* find_below(QQuickItem* item, const QString& name) {
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = find_below(child, name)) return found;
    }
    return nullptr;
}

QQuickItem* find(QQuickWindow* window, const QString& name) {
    if (!window) return nullptr;
    if (QQuickItem* item = find_below(window->contentItem(), name)) return item;
    return window->findChild<QQuickItem*>(name);
}

bool shown(QQuickWindow* window, const QString& name) {
    QQuickItem* item = find(window, name);
    return item && item->isVisible() && item->width() > 0 && item->height() > 0;
}

static QPoint centre(QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

void hover(QQuickWindow* window, QQuickItem* item) {
    if (!item) {
        ADD_FAILURE() << "hover over a missing item";
        return;
    }
    QTest::mouseMove(window, centre(item));
    QTest::qWait(20);
}

void click(QQuickWindow* window, QQuickItem* item) {
    if (!item) {
        ADD_FAILURE() << "click on a missing item";
        return;
    }
    hover(window, item);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre(item));
    QTest::qWait(20);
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
