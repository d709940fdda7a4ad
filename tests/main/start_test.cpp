// The program's start when the session bus or the Secret Service does not
// answer: the window shows all the same, and the vault is unavailable for the
// run with one error. A damaged configuration file is reported at start.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/eventually.h"
#include "support/peer_process.h"
#include "support/x_server.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A folder of the test's own, removed at its end.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "tarvo-start-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A Unix socket whose connections wait in its backlog, never answered: a
// session bus that takes the connection and then hangs.
class SilentSocket {
public:
    explicit SilentSocket(const fs::path& path) : path_(path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        listening_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                     ::listen(fd_, 16) == 0;
    }
    ~SilentSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool listening() const { return listening_; }
    std::string address() const { return "unix:path=" + path_.string(); }

private:
    fs::path path_;
    int fd_ = -1;
    bool listening_ = false;
};

// A session bus of the test's own on which the Secret Service never
// answers: the bus starts it on demand from a service file whose program
// only sleeps, and holds the calls to it while it waits for the name.
class BusWithSilentSecrets {
public:
    explicit BusWithSilentSecrets(const fs::path& dir) {
        fs::create_directories(dir / "services");
        std::ofstream(dir / "services/org.freedesktop.secrets.service")
            << "[D-BUS Service]\nName=org.freedesktop.secrets\nExec=/bin/sleep 120\n";
        std::ofstream(dir / "bus.conf")
            << "<busconfig>\n  <type>session</type>\n  <listen>unix:path=" << (dir / "bus").string()
            << "</listen>\n  <servicedir>" << (dir / "services").string()
            << "</servicedir>\n  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n";
        auto started = tarvo::testing::PeerProcess::start(
            {"/usr/bin/dbus-daemon", "--config-file=" + (dir / "bus.conf").string(), "--nofork", "--print-address"},
            {},
            [this](const std::string& line) {
                std::lock_guard lock(mutex_);
                if (address_.empty()) address_ = line;
            },
            [] {});
        if (started) daemon_ = std::move(*started);
    }
    // The bus's address once it listens, else the empty text.
    std::string address() {
        tarvo::testing::eventually(
            [&] {
                std::lock_guard lock(mutex_);
                return !address_.empty();
            },
            60s);
        std::lock_guard lock(mutex_);
        return address_;
    }

private:
    std::unique_ptr<tarvo::testing::PeerProcess> daemon_;
    std::mutex mutex_;
    std::string address_;
};

// Seconds since the test program started, for the lines below: when a wait
// ends without what it waited for, they tell where the time went.
double elapsed() {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A line on standard error (unbuffered: it is there even when the test is
// killed at its time-out).
void note(const std::string& what) { std::fprintf(stderr, "[%7.2f s] %s\n", elapsed(), what.c_str()); }

// Whether the X server shows a window titled "Tarvo". Each look is bounded:
// a stalled X server fails the wait instead of holding the test.
bool window_shown() {
    FILE* p = ::popen("timeout -k 2 10 xwininfo -name Tarvo 2>/dev/null", "r");
    if (!p) return false;
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
    return out.find("Map State: IsViewable") != std::string::npos;
}

// The lines logged at `level` ("error", "warning"), without their time
// stamps.
std::vector<std::string> lines_at(const std::string& log, const std::string& level) {
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        auto at = line.find(" " + level + " ");
        if (at != std::string::npos) out.push_back(line.substr(at + 1));
    }
    return out;
}

std::vector<std::string> error_lines(const std::string& log) { return lines_at(log, "error"); }

// The warnings and errors Qt printed, the QML engine's among them: they come
// through the program's logger under a target below "qt" ("warning qt:
// qrc:/.../Main.qml:12: ...", "error qt::qpa::xcb: ...").
std::vector<std::string> qt_warnings(const std::string& log) {
    std::vector<std::string> out;
    for (const char* level : {"warning", "error", "critical"})
        for (const std::string& line : lines_at(log, level)) {
            const std::string target = line.substr(line.find(' ') + 1);
            if (target.starts_with("qt:")) out.push_back(line);
        }
    return out;
}

// The built program with HOME at `home` (its data and cache folders inside
// it, where they are by default) on the bus at `address` (and the variables
// `env`), under an X server of the test's own; `quit` turns true once its
// output ends (it is gone).
tarvo::Result<std::unique_ptr<tarvo::testing::PeerProcess>> start_program(const fs::path& home,
                                                                           const std::string& address,
                                                                           std::atomic<bool>& quit,
                                                                           std::vector<std::string> env = {}) {
    note("starting the X server");
    tarvo::testing::use_private_x_server();
    note("starting the program on DISPLAY=" + std::string(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : ""));
    env.push_back("HOME=" + home.string());
    env.push_back("XDG_DATA_HOME=" + (home / ".local/share").string());
    env.push_back("XDG_CACHE_HOME=" + (home / ".cache").string());
    env.push_back("DBUS_SESSION_BUS_ADDRESS=" + address);
    return tarvo::testing::PeerProcess::start(
        {TARVO_BINARY}, std::move(env), [](const std::string&) {}, [&quit] { quit = true; });
}

// Waits for `what` of the running program, and says how the wait ended
// with the program's standard error.
bool came(tarvo::testing::PeerProcess& program, const char* what, const std::function<bool()>& check,
          std::chrono::seconds limit) {
    const bool done = tarvo::testing::eventually(check, limit);
    note(std::string(what) + (done ? " came" : " did not come") + "; the program's standard error:\n" +
         program.stderr_tail());
    return done;
}

// Waits for the program's window. A program that cannot reach the display
// quits at once: the wait ends then, with what the X server said.
bool window_came(tarvo::testing::PeerProcess& program, const std::atomic<bool>& quit) {
    const bool shown = tarvo::testing::eventually([&] { return quit || window_shown(); }, 120s) && !quit;
    note(std::string(shown ? "the window came" : quit ? "the program quit" : "the window did not come") +
         "; the program's standard error:\n" + program.stderr_tail());
    if (!shown) note(tarvo::testing::private_x_server_report());
    return shown;
}

// Starts the program on the bus at `address` with an empty HOME, waits for
// its window and for one error, and checks that it is the only one.
void starts_without_the_vault(const fs::path& home, const std::string& address, const std::string& error) {
    std::atomic<bool> quit = false;
    auto program = start_program(home, address, quit);
    ASSERT_TRUE(program) << program.error().text();
    ASSERT_TRUE(window_came(**program, quit));
    EXPECT_TRUE(came(**program, "an error line", [&] { return !error_lines((*program)->stderr_tail()).empty(); },
                     60s));
    EXPECT_EQ(error_lines((*program)->stderr_tail()), std::vector<std::string>{error});
    note("stopping the program");
    (*program)->stop();
    note("stopped");
    EXPECT_EQ(qt_warnings((*program)->stderr_tail()), std::vector<std::string>{});
}

}  // namespace

TEST(Start, SessionBusThatNeverAnswers) {
    TempDir dir;
    fs::create_directories(dir.path() / "home");
    SilentSocket bus(dir.path() / "bus");
    ASSERT_TRUE(bus.listening());
    starts_without_the_vault(dir.path() / "home", bus.address(),
                             "error tarvo::store: keychain: o barramento de sessão não respondeu em 3 s; as senhas "
                             "ficam só na memória nesta execução");
}

TEST(Start, SecretServiceThatNeverAnswers) {
    TempDir dir;
    fs::create_directories(dir.path() / "home");
    BusWithSilentSecrets bus(dir.path());
    const std::string address = bus.address();
    ASSERT_FALSE(address.empty());
    starts_without_the_vault(dir.path() / "home", address,
                             "error tarvo::store: keychain: o serviço de segredos não respondeu em 5 s: deadline has "
                             "elapsed; as senhas ficam só na memória nesta execução");
}

// A configuration file that cannot be used is reported as the program
// starts, once, long before any save would keep it aside.
TEST(Start, DamagedConfigurationIsReportedAtOnce) {
    TempDir dir;
    const fs::path data = dir.path() / "home/.local/share/Tarvo";
    fs::create_directories(data);
    std::ofstream(data / "config.json") << "{\"cameras\": [ {\"id\": \"c1\", oops";
    SilentSocket bus(dir.path() / "bus");
    ASSERT_TRUE(bus.listening());
    std::atomic<bool> quit = false;
    auto program = start_program(dir.path() / "home", bus.address(), quit);
    ASSERT_TRUE(program) << program.error().text();
    const auto warnings = [&] { return lines_at((*program)->stderr_tail(), "warning"); };
    ASSERT_TRUE(window_came(**program, quit));
    ASSERT_TRUE(came(**program, "a warning", [&] { return !warnings().empty(); }, 60s));
    ASSERT_EQ(warnings().size(), 1u);
    const std::string line = warnings()[0];
    EXPECT_TRUE(line.starts_with("warning tarvo::store: " + (data / "config.json").string() + " ilegível (")) << line;
    EXPECT_TRUE(line.ends_with("): será guardado como " + (data / "config.json.bad").string() +
                               " no próximo salvamento"))
        << line;
    EXPECT_GT(line.find("): será"), line.find(" ilegível (") + std::string(" ilegível (").size())
        << "it says why: " << line;
    (*program)->stop();
    EXPECT_FALSE(fs::exists(data / "config.json.bad")) << "nothing was saved";
    EXPECT_EQ(qt_warnings((*program)->stderr_tail()), std::vector<std::string>{});
}

// Qt's own warnings reach standard error through the program's logger,
// escaped, where the checks above find them: Qt warns as the application
// starts about a rounding policy it does not know.
TEST(Start, QtWarningsComeThroughTheLogger) {
    TempDir dir;
    fs::create_directories(dir.path() / "home");
    SilentSocket bus(dir.path() / "bus");
    ASSERT_TRUE(bus.listening());
    std::atomic<bool> quit = false;
    auto program = start_program(dir.path() / "home", bus.address(), quit,
                                 {"QT_SCALE_FACTOR_ROUNDING_POLICY=Nenhuma\xe2\x80\xae\n"});
    ASSERT_TRUE(program) << program.error().text();
    ASSERT_TRUE(window_came(**program, quit));
    (*program)->stop();
    const std::vector<std::string> warnings = qt_warnings((*program)->stderr_tail());
    ASSERT_EQ(warnings.size(), 1u) << (*program)->stderr_tail();
    EXPECT_TRUE(warnings[0].starts_with("warning qt: Unknown scale factor rounding policy: Nenhuma\\u202e\\n. "))
        << warnings[0];
}

// The folder earlier versions used is moved to the data folder before
// anything reads it: what the program reads, it reads at the new place.
TEST(Start, TheDataFolderOfEarlierVersionsIsMovedBeforeItIsRead) {
    TempDir dir;
    const fs::path old = dir.path() / "home/Library/Application Support/Tarvo";
    const fs::path data = dir.path() / "home/.local/share/Tarvo";
    fs::create_directories(old);
    std::ofstream(old / "config.json") << "{\"cameras\": oops";
    SilentSocket bus(dir.path() / "bus");
    ASSERT_TRUE(bus.listening());
    std::atomic<bool> quit = false;
    auto program = start_program(dir.path() / "home", bus.address(), quit);
    ASSERT_TRUE(program) << program.error().text();
    ASSERT_TRUE(window_came(**program, quit));
    const auto warnings = [&] { return lines_at((*program)->stderr_tail(), "warning"); };
    ASSERT_TRUE(came(**program, "a warning", [&] { return !warnings().empty(); }, 60s));
    (*program)->stop();
    std::vector<std::string> about_the_folder;
    for (const auto& line : lines_at((*program)->stderr_tail(), "info"))
        if (line.find("pasta de dados") != std::string::npos) about_the_folder.push_back(line);
    ASSERT_EQ(about_the_folder.size(), 1u);
    EXPECT_TRUE(about_the_folder[0].ends_with(" tarvo::store: pasta de dados movida de " + old.string() + " para " +
                                              data.string()))
        << about_the_folder[0];
    EXPECT_TRUE(warnings().at(0).starts_with("warning tarvo::store: " + (data / "config.json").string() + " ilegível"))
        << warnings().at(0);
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::is_directory(dir.path() / "home/Library/Application Support"));
}
