// The session bus checked with a bound: GDBus connects on a thread that may
// outlive the wait.
#include "platform/keychain/session_bus.h"

#include <pthread.h>
#include <stdlib.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include <gio/gio.h>

namespace tarvo::keychain {
namespace {

// Shared by the waiting caller and the connecting thread.
struct Connecting {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<Result<void>> end;
};

std::string seconds_text(std::chrono::milliseconds d) {
    if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + " s";
    return std::to_string(d.count()) + " ms";
}

}  // namespace

Result<void> session_bus_answers(std::chrono::milliseconds deadline) {
    auto connecting = std::make_shared<Connecting>();
    try {
        std::thread([connecting] {
            pthread_setname_np(pthread_self(), "tarvo-bus");
            GError* error = nullptr;
            // The process's shared session connection, kept for the run:
            // libsecret uses the same one.
            GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
            Result<void> end;
            if (!bus) {
                end = Error(error && error->message ? error->message : "sem conexão")
                          .context("barramento de sessão");
            }
            if (error) g_error_free(error);
            std::lock_guard lock(connecting->mutex);
            connecting->end = std::move(end);
            connecting->done.notify_all();
        }).detach();
    } catch (const std::system_error& e) {
        return Error(e.what()).context("barramento de sessão");
    }
    std::unique_lock lock(connecting->mutex);
    if (!connecting->done.wait_for(lock, deadline, [&] { return connecting->end.has_value(); })) {
        return Error("o barramento de sessão não respondeu em " + seconds_text(deadline));
    }
    return std::move(*connecting->end);
}

void give_up_session_bus() { ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1); }

}  // namespace tarvo::keychain
