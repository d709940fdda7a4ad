// Test helpers: a private HOME per test, and a capture of the store log.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <spdlog/sinks/ostream_sink.h>

#include "platform/log.h"

namespace testing_support {

// Points HOME at a fresh folder for the test's lifetime. ctest runs every
// test case as its own process, so setenv is safe here.
class TempHome {
public:
    TempHome() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tarvo-home-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
        const char* old = std::getenv("HOME");
        if (old) old_ = old;
        ::setenv("HOME", path_.c_str(), 1);
    }
    ~TempHome() {
        if (old_) ::setenv("HOME", old_->c_str(), 1);
        else ::unsetenv("HOME");
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path data() const { return path_ / "Library/Application Support/Tarvo"; }

private:
    std::filesystem::path path_;
    std::optional<std::string> old_;
};

// Collects the messages logged to a logger while it lives.
class LogCapture {
public:
    explicit LogCapture(spdlog::logger& logger) : logger_(logger) {
        sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(out_);
        sink_->set_pattern("%l %n: %v");
        logger_.sinks().push_back(sink_);
        old_level_ = logger_.level();
        logger_.set_level(spdlog::level::trace);
    }
    ~LogCapture() {
        auto& sinks = logger_.sinks();
        std::erase(sinks, sink_);
        logger_.set_level(old_level_);
    }
    std::string text() {
        logger_.flush();
        return out_.str();
    }

private:
    spdlog::logger& logger_;
    std::ostringstream out_;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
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

}  // namespace testing_support
