// Runs one test case of the current test program again in a child process,
// with changed environment variables and optionally inside a wrapper command
// (for example a private session bus with its own keyring). libsecret keeps
// one connection per process, so tests that need another bus run this way.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include "support/eventually.h"

extern char** environ;

namespace testing_support {

// Set in the child: the test body then does the child's part.
inline bool in_child() { return std::getenv("TARVO_TEST_CHILD") != nullptr; }

// A private session bus with an unlocked gnome-keyring for `command`. The
// keyring's files, like the command's data folder, go into the data folder
// under HOME, whatever XDG_DATA_HOME says: the HOME the caller gives keeps
// them apart from every other test's.
inline std::vector<std::string> private_keyring_session() {
    return {"dbus-run-session", "--", "sh", "-c",
            "unset XDG_DATA_HOME; eval \"$(printf '\\n' | gnome-keyring-daemon --unlock --components=secrets)\"; "
            "exec \"$@\"",
            "sh"};
}

// Runs this program with a filter selecting the current test; true when the
// child ran that one test and it passed.
inline ::testing::AssertionResult run_in_child(const std::map<std::string, std::string>& env_changes,
                                               const std::vector<std::string>& wrapper = {}) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    std::string report = ::testing::TempDir() + "tarvo-child-" + std::to_string(::getpid()) + ".json";
    std::string output = "--gtest_output=json:" + report;
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view v(*e);
        std::string name(v.substr(0, v.find('=')));
        if (env_changes.count(name) || name.starts_with("GTEST_")) continue;
        env.emplace_back(v);
    }
    for (const auto& [k, v] : env_changes) env.push_back(k + "=" + v);
    env.push_back("TARVO_TEST_CHILD=1");

    std::vector<std::string> args = wrapper;
    args.insert(args.end(), {self, filter, output});
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        return ::testing::AssertionFailure() << "cannot start " << argv[0];
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return ::testing::AssertionFailure() << "waitpid failed";
    std::ifstream in(report);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(report.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return ::testing::AssertionFailure() << "child failed: " << text.str();
    if (text.str().find("\"tests\": 1") == std::string::npos ||
        text.str().find("\"failures\": 0") == std::string::npos)
        return ::testing::AssertionFailure() << "child did not run the test: " << text.str();
    return ::testing::AssertionSuccess();
}

// Locks every collection of the session's keyring.
inline ::testing::AssertionResult lock_keyring() {
    GError* error = nullptr;
    SecretService* svc = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
    if (!svc) {
        std::string why = error ? error->message : "no Secret Service";
        if (error) g_error_free(error);
        return ::testing::AssertionFailure() << why;
    }
    GList* collections = secret_service_get_collections(svc);
    secret_service_lock_sync(svc, collections, nullptr, nullptr, &error);
    g_list_free_full(collections, g_object_unref);
    g_object_unref(svc);
    if (error) {
        std::string why = error->message;
        g_error_free(error);
        return ::testing::AssertionFailure() << why;
    }
    return ::testing::AssertionSuccess();
}

// Replaces the session's keyring daemon by a new one that loads the keyring
// from disk: locked, as after a restart, unless `unlock` (the keyring's
// password is empty). The process's Secret Service connection is dropped
// first; the next call connects to the new daemon. Use on a private keyring.
// The unique bus name owning the Secret Service's name, or "" when none.
// Asks the bus itself, so it never starts a daemon.
inline std::string secret_service_owner() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return {};
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
        g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        nullptr);
    g_object_unref(bus);
    if (!reply) return {};
    const gchar* name = nullptr;
    g_variant_get(reply, "(&s)", &name);
    std::string out = name ? name : "";
    g_variant_unref(reply);
    return out;
}

inline ::testing::AssertionResult restart_keyring(bool unlock) {
    secret_service_disconnect();
    const std::string old_owner = secret_service_owner();
    const char* command = unlock ? "printf '\\n' | gnome-keyring-daemon --replace --unlock --components=secrets "
                                   "--daemonize >/dev/null 2>&1"
                                 : "gnome-keyring-daemon --replace --components=secrets --daemonize "
                                   "</dev/null >/dev/null 2>&1";
    if (std::system(command) != 0) return ::testing::AssertionFailure() << "cannot restart gnome-keyring-daemon";
    // No Secret Service call may go out while the name has no owner: the bus
    // would start another daemon, one that outlives the session.
    bool replaced = tarvo::testing::eventually(
        [&] {
            std::string owner = secret_service_owner();
            return !owner.empty() && owner != old_owner;
        },
        std::chrono::seconds(60));
    if (!replaced) return ::testing::AssertionFailure() << "no new keyring daemon took the Secret Service's name";
    // The new daemon is ready once it shows the login keyring in the state asked for.
    bool ready = tarvo::testing::eventually(
        [&] {
            SecretService* svc = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, nullptr);
            if (!svc) return false;
            bool found = false;
            GList* collections = secret_service_get_collections(svc);
            for (GList* l = collections; l; l = l->next) {
                auto* c = static_cast<SecretCollection*>(l->data);
                const char* path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(c));
                if (std::string_view(path).ends_with("/login") && secret_collection_get_locked(c) == !unlock)
                    found = true;
            }
            g_list_free_full(collections, g_object_unref);
            g_object_unref(svc);
            if (!found) secret_service_disconnect();
            return found;
        },
        std::chrono::seconds(60));
    if (!ready) return ::testing::AssertionFailure() << "the restarted keyring daemon did not show its login keyring";
    return ::testing::AssertionSuccess();
}

// For tests that lock or otherwise disturb a keyring: in the parent, runs the
// current test again in a child with its own HOME on a private bus and
// keyring, checks that it passed and returns true (the parent's test body
// then returns). In the child, returns false: the body does the work.
inline bool ran_in_private_keyring(const std::string& home_name) {
    if (in_child()) return false;
    std::string home = ::testing::TempDir() + home_name + "-" + std::to_string(::getpid());
    std::filesystem::create_directories(home);
    EXPECT_TRUE(run_in_child({{"HOME", home}, {"DISPLAY", ""}}, private_keyring_session()));
    // The child's keyring daemon may still be removing its own files.
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return true;
}

}  // namespace testing_support
