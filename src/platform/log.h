// Diagnostic logging: one spdlog logger per target ("tarvo::store",
// "tarvo::stream", "tarvo::events", and Qt's own messages under "qt",
// qt_log/qt_messages.h), levels set by directives read from TARVO_LOG
// (default "tarvo=info,qt=warn") and colour chosen by TARVO_LOG_STYLE.
// Every message reaches the sinks escaped and cut to a bounded length
// (log_text.h), so text from a device may be logged as it came.
#pragma once

#include <memory>
#include <string_view>

#include <spdlog/logger.h>

namespace tarvo::log {

// Reads TARVO_LOG and TARVO_LOG_STYLE and sets every logger up. Safe to call
// more than once; later calls re-apply the directives.
void init();
void init(std::string_view directives, std::string_view style);

// The level a target gets from a directive list such as
// "tarvo=info,tarvo::stream=debug". A directive is "target=level", a bare
// level (the default for every target) or a bare target (everything on).
// The longest target prefix that matches wins; malformed directives are
// ignored; a target no directive covers is off.
spdlog::level::level_enum level_for(std::string_view directives, std::string_view target);

// The logger of a target; created on first use with the current directives.
std::shared_ptr<spdlog::logger> logger(std::string_view target);

spdlog::logger& store();
spdlog::logger& stream();
spdlog::logger& events();

}  // namespace tarvo::log
