#include "platform/log.h"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "platform/log_text.h"

namespace tarvo::log {
namespace {

constexpr std::string_view kDefaultDirectives = "tarvo=info,qt=warn";
constexpr const char* kTargets[] = {"tarvo::store", "tarvo::stream", "tarvo::events"};

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::optional<spdlog::level::level_enum> parse_level(std::string_view s) {
    std::string lower;
    for (char c : s) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == "trace") return spdlog::level::trace;
    if (lower == "debug") return spdlog::level::debug;
    if (lower == "info") return spdlog::level::info;
    if (lower == "warn" || lower == "warning") return spdlog::level::warn;
    if (lower == "error") return spdlog::level::err;
    if (lower == "off") return spdlog::level::off;
    return std::nullopt;
}

bool valid_target(std::string_view t) {
    if (t.empty()) return false;
    for (char c : t) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == ':' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// A target prefix matches whole path segments: "tarvo" covers "tarvo::store"
// but not "tarvox".
bool covers(std::string_view prefix, std::string_view target) {
    if (prefix.empty()) return true;
    if (target.substr(0, prefix.size()) != prefix) return false;
    return target.size() == prefix.size() || target.substr(prefix.size(), 2) == "::";
}

// A logger whose messages reach its sinks escaped and bounded (log_text.h),
// whatever sinks it is given: a device's text can neither steer the
// terminal, nor start a line of its own, nor hide what it says, nor make a
// line of megabytes. The sink's pattern, level colours and line end stay as
// they are.
class EscapingLogger final : public spdlog::logger {
public:
    using spdlog::logger::logger;

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        const std::string_view payload(msg.payload.data(), msg.payload.size());
        if (!needs_escaping(payload)) return spdlog::logger::sink_it_(msg);
        const std::string escaped = escape_message(payload);
        spdlog::details::log_msg safe(msg);
        safe.payload = spdlog::string_view_t(escaped.data(), escaped.size());
        spdlog::logger::sink_it_(safe);
    }
};

struct State {
    std::mutex mutex;
    std::string directives{kDefaultDirectives};
    spdlog::color_mode colour = spdlog::color_mode::automatic;
    std::vector<std::shared_ptr<spdlog::logger>> loggers;
};

// Never destroyed, like the loggers: the network runtime's workers run on
// while static objects are destroyed at exit, and may still log then.
State& state() {
    static State* s = new State;
    return *s;
}

// Gives a logger the sink, pattern and level the current state asks for.
void set_up(const State& s, spdlog::logger& l) {
    l.sinks().clear();
    l.sinks().push_back(std::make_shared<spdlog::sinks::stderr_color_sink_mt>(s.colour));
    l.set_pattern("%Y-%m-%dT%H:%M:%S.%eZ %^%-5l%$ %n: %v", spdlog::pattern_time_type::utc);
    l.set_level(level_for(s.directives, l.name()));
}

}  // namespace

spdlog::level::level_enum level_for(std::string_view directives, std::string_view target) {
    std::optional<spdlog::level::level_enum> best;
    size_t best_len = 0;
    while (!directives.empty()) {
        size_t comma = directives.find(',');
        std::string_view d = trim(directives.substr(0, comma));
        directives = comma == std::string_view::npos ? std::string_view{} : directives.substr(comma + 1);
        if (d.empty()) continue;
        size_t eq = d.find('=');
        std::string_view name = trim(d.substr(0, eq));
        std::optional<spdlog::level::level_enum> level;
        if (eq == std::string_view::npos) {
            // A bare level sets the default for every target; a bare name
            // turns its targets fully on.
            level = parse_level(name);
            if (level) name = {};
            else if (valid_target(name)) level = spdlog::level::trace;
        } else if (valid_target(name)) {
            level = parse_level(trim(d.substr(eq + 1)));
        }
        if (!level || !covers(name, target)) continue;
        if (!best || name.size() >= best_len) {
            best = level;
            best_len = name.size();
        }
    }
    return best.value_or(spdlog::level::off);
}

void init(std::string_view directives, std::string_view style) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.directives = std::string(directives);
    s.colour = style == "always" ? spdlog::color_mode::always
             : style == "never"  ? spdlog::color_mode::never
                                 : spdlog::color_mode::automatic;
    for (auto& l : s.loggers) set_up(s, *l);
}

void init() {
    const char* d = std::getenv("TARVO_LOG");
    const char* style = std::getenv("TARVO_LOG_STYLE");
    init(d ? std::string_view(d) : kDefaultDirectives, style ? std::string_view(style) : "");
}

std::shared_ptr<spdlog::logger> logger(std::string_view target) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    for (auto& l : s.loggers)
        if (l->name() == target) return l;
    auto l = std::make_shared<EscapingLogger>(std::string(target));
    set_up(s, *l);
    s.loggers.push_back(l);
    return l;
}

spdlog::logger& store() {
    static spdlog::logger* l = logger(kTargets[0]).get();
    return *l;
}
spdlog::logger& stream() {
    static spdlog::logger* l = logger(kTargets[1]).get();
    return *l;
}
spdlog::logger& events() {
    static spdlog::logger* l = logger(kTargets[2]).get();
    return *l;
}

}  // namespace tarvo::log
