// Application-wide UI set-up shared by the program and its UI tests.
#pragma once

#include <QVariantMap>

class QGuiApplication;
class QQmlApplicationEngine;
class QQmlEngine;
class QQuickWindow;

namespace app {

class Tarvo;

// The window's fixed measures, in logical pixels.
inline constexpr int window_width = 1440;
inline constexpr int window_height = 900;
inline constexpr int window_min_width = 900;
inline constexpr int window_min_height = 560;

// Application font (Inter, with emoji from Noto Color Emoji), the Basic
// controls style and quitting when the window closes. Call once, right after
// creating the application.
void init_ui(QGuiApplication& app);

// Import path of the Tarvo QML modules and the "icon" image provider; URLs
// are taken as they are (no file selectors).
void init_engine(QQmlEngine& engine);

// Loads `component` (a type of the Tarvo module whose root is a Window) with
// the given initial properties, centres its window on the primary screen and
// shows it. Returns null when loading failed (the engine has printed why).
QQuickWindow* open_window(QQmlApplicationEngine& engine, const QString& component,
                          const QVariantMap& properties = {});

// The program's window hosting the root view. Closing it
// writes a pending debounced save before anything else happens, so a change
// made just before quitting is kept; when the application quits, the vault
// writes still running or queued are waited for (Tarvo::finish_vault_writes).
QQuickWindow* open_main_window(QQmlApplicationEngine& engine, Tarvo& tarvo);

// Gives a loaded window its size limits and title, centres it on the primary
// screen at 1440 x 900 and shows it. A mouse press in it takes the keyboard's
// focus ring away (app/shell/mouse_focus.h).
void show_window(QQuickWindow* window);

}  // namespace app
