// Test helpers: a private HOME per test, a capture of a log, whole files
// read and written, a configuration file with cameras.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/sinks/base_sink.h>

#include "platform/log.h"
#include "store/records_json.h"
#include "store/store.h"

namespace testing_support {

// Sets an environment variable (or unsets it, given no value) for its
// lifetime, and puts back what was there before.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Points HOME at a fresh folder for the test's lifetime, with
// XDG_DATA_HOME and XDG_CACHE_HOME unset, so that the data and cache
// folders are their defaults inside it. ctest runs every test case as its
// own process, so setenv is safe here.
class TempHome {
public:
    TempHome() : path_(made()), home_("HOME", path_.string()) {}
    ~TempHome() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    // The data folder (store::data_dir) and the cache folder (store::cache_dir).
    std::filesystem::path data() const { return path_ / ".local/share/Tarvo"; }
    std::filesystem::path cache() const { return path_ / ".cache/Tarvo"; }
    // Where earlier versions kept their files.
    std::filesystem::path old_data() const { return path_ / "Library/Application Support/Tarvo"; }

private:
    static std::filesystem::path made() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tarvo-home-XXXXXX").string();
        return ::mkdtemp(tmpl.data());
    }

    std::filesystem::path path_;
    ScopedEnv home_;
    ScopedEnv data_home_{"XDG_DATA_HOME", std::nullopt};
    ScopedEnv cache_home_{"XDG_CACHE_HOME", std::nullopt};
};

// Collects the messages logged to a logger while it lives, each formatted
// by `pattern` (spdlog's syntax). The logger may be written from any thread.
class LogCapture {
public:
    explicit LogCapture(spdlog::logger& logger, const std::string& pattern = "%l %n: %v") : logger_(logger) {
        sink_->set_pattern(pattern);
        logger_.sinks().push_back(sink_);
        old_level_ = logger_.level();
        logger_.set_level(spdlog::level::trace);
    }
    ~LogCapture() {
        std::erase(logger_.sinks(), std::static_pointer_cast<spdlog::sinks::sink>(sink_));
        logger_.set_level(old_level_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every message so far, without its line end.
    std::vector<std::string> lines() { return sink_->lines(); }
    // Every message so far, each followed by a line feed.
    std::string text() {
        std::string out;
        for (const auto& line : lines()) out += line + "\n";
        return out;
    }

private:
    class Sink : public spdlog::sinks::base_sink<std::mutex> {
    public:
        std::vector<std::string> lines() {
            std::lock_guard lock(mutex_);
            return lines_;
        }

    protected:
        void sink_it_(const spdlog::details::log_msg& msg) override {
            spdlog::memory_buf_t formatted;
            formatter_->format(msg, formatted);
            std::string line(formatted.data(), formatted.size());
            if (line.ends_with('\n')) line.pop_back();
            lines_.push_back(std::move(line));
        }
        void flush_() override {}

    private:
        std::vector<std::string> lines_;
    };

    spdlog::logger& logger_;
    std::shared_ptr<Sink> sink_ = std::make_shared<Sink>();
    spdlog::level::level_enum old_level_;
};

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void write_file(const std::filesystem::path& p, std::string_view text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Writes a configuration file into the data folder `data` holding one
// camera for each id (no dashboards).
inline void write_config(const std::filesystem::path& data, const std::vector<std::string>& camera_ids) {
    store::Store s;
    for (const auto& id : camera_ids) s.cameras.push_back({id, "n", "h", 554, 80, "u", 1, std::nullopt});
    write_file(data / "config.json", store::json::store_text(s));
}

}  // namespace testing_support
