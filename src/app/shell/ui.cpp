#include "app/shell/ui.h"

#include <QEvent>
#include <QFont>
#include <QPointer>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScreen>

#include "app/shell/mouse_focus.h"
#include "app/tarvo.h"
#include "app/theme/icons.h"

namespace app {

namespace {

// Writes the root view's pending save when its window gets the close event.
class SaveOnClose : public QObject {
public:
    SaveOnClose(Tarvo* tarvo, QObject* parent) : QObject(parent), tarvo_(tarvo) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Close && tarvo_) tarvo_->flush_save();
        return false;
    }

private:
    QPointer<Tarvo> tarvo_;
};

}  // namespace

void init_ui(QGuiApplication& app) {
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    // Characters Inter lacks come from the colour emoji font first; left to
    // the system's fallback, some emoji would come from a black-and-white
    // font that happens to have them.
    QFont::insertSubstitution(QStringLiteral("Inter"), QStringLiteral("Noto Color Emoji"));
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(16);
    font.setHintingPreference(QFont::PreferNoHinting);
    app.setFont(font);
    app.setQuitOnLastWindowClosed(true);
}

void init_engine(QQmlEngine& engine) {
    // The program has no file-selector folders ("+name"), and a selector
    // would look for them on disk at every URL resolved: every snapshot of
    // the events page's rows as they come in.
    for (QQmlAbstractUrlInterceptor* interceptor : engine.urlInterceptors()) engine.removeUrlInterceptor(interceptor);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    theme::add_icon_provider(engine);
}

QQuickWindow* open_window(QQmlApplicationEngine& engine, const QString& component,
                          const QVariantMap& properties) {
    if (!properties.isEmpty()) engine.setInitialProperties(properties);
    engine.loadData(QStringLiteral("import Tarvo\n%1 {}\n").arg(component).toUtf8());
    if (engine.rootObjects().isEmpty()) return nullptr;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constLast());
    if (!window) return nullptr;
    show_window(window);
    return window;
}

QQuickWindow* open_main_window(QQmlApplicationEngine& engine, Tarvo& tarvo) {
    QQuickWindow* window =
        open_window(engine, QStringLiteral("Main"), {{QStringLiteral("tarvo"), QVariant::fromValue(&tarvo)}});
    if (!window) return nullptr;
    window->installEventFilter(new SaveOnClose(&tarvo, window));
    // The application's event loop has stopped when aboutToQuit comes, and
    // the window is closed: the vault writes still running or queued are
    // waited for by blocking here rather than in a nested event loop, so
    // nothing else of the program (a timer, a dialog's result, an event
    // arriving) runs and changes the store meanwhile. The wait is bounded
    // by the vault's deadline; the configuration is written before it.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &tarvo, [&tarvo] {
        tarvo.flush_save();
        tarvo.finish_vault_writes();
    });
    return window;
}

void show_window(QQuickWindow* window) {
    window->setMinimumSize(QSize(window_min_width, window_min_height));
    QRect bounds(0, 0, window_width, window_height);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect g = screen->geometry();
        bounds.moveTo(g.x() + (g.width() - window_width) / 2, g.y() + (g.height() - window_height) / 2);
    }
    window->setGeometry(bounds);
    window->setTitle(QStringLiteral("Tarvo"));
    clear_ring_on_press(window);
    window->show();
    window->requestActivate();
}

}  // namespace app
