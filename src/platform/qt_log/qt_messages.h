// Qt's own messages (its "qt.*" categories, the QML engine's warnings, what
// scripts print) through the program's logger (platform/log.h): escaped,
// bounded and filtered by TARVO_LOG like every other line.
//
//   tarvo::log::init();
//   tarvo::log::send_qt_messages_to_log();   // before the application exists
//
// Each Qt category logs under a target of its own below "qt": Qt's default
// category (plain qWarning, most of the QML engine's warnings) as "qt", the
// others with their dotted name as the path ("qt.qpa.xcb" as
// "qt::qpa::xcb", "qml" as "qt::qml"), so "qt=warn" or "qt::qpa=off" filter
// them as directives filter the program's own targets.
#pragma once

#include <string>
#include <string_view>

namespace tarvo::log {

// The target a Qt logging category logs under.
std::string qt_target(std::string_view category);

// Installs the Qt message handler that hands every message to the logger of
// its category's target at the matching level (debug, info, warning, error
// for critical, critical for fatal). Call once, before the application.
void send_qt_messages_to_log();

}  // namespace tarvo::log
