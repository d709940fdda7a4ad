#include "support/x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace tarvo::testing {

namespace {

pid_t private_server = 0;
int server_status = 0;   // its wait status once it has ended
bool server_ended = false;
int server_log = -1;     // an unlinked file holding its standard error

// Reaps the server if it has ended, keeping how.
bool private_server_ended() {
    if (!server_ended && private_server > 0 && ::waitpid(private_server, &server_status, WNOHANG) == private_server)
        server_ended = true;
    return server_ended;
}

void stop_private_server() {
    if (private_server > 0 && !private_server_ended()) {
        ::kill(private_server, SIGTERM);
        ::waitpid(private_server, nullptr, 0);
    }
    private_server = 0;
}

// A file for the server's standard error, already unlinked: it goes with
// the last descriptor, and the test reads it back through its own.
int open_server_log() {
    std::string path = (std::filesystem::temp_directory_path() / "tarvo-xvfb-XXXXXX").string();
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(path.c_str());
    return fd;
}

// The tail of what the server wrote on standard error.
std::string server_log_tail() {
    if (server_log < 0) return {};
    struct stat st {};
    const off_t size = ::fstat(server_log, &st) == 0 ? st.st_size : 0;
    const off_t from = std::max<off_t>(0, size - 4096);
    std::string tail(static_cast<std::size_t>(size - from), '\0');
    const ssize_t n = ::pread(server_log, tail.data(), tail.size(), from);
    tail.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return tail;
}

enum class Launch { ready, ended, stuck, missing };

// Starts one Xvfb; when it gives its display number, `pid` and `display`
// hold them.
Launch launch_server(pid_t& pid, std::string& display) {
    int fds[2];
    if (::pipe(fds) != 0) return Launch::missing;
    pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return Launch::missing;
    }
    if (pid == 0) {
        ::close(fds[0]);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        const std::string fd = std::to_string(fds[1]);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, 1);
        ::dup2(server_log >= 0 ? server_log : null, 2);
        // -noreset: by default the server resets each time its last client
        // leaves. The reset drops any connection still in its handshake, and
        // it compiles the keymap anew into a file named after the display
        // number, which servers of other network namespaces (same number,
        // same file system) write and remove too: the server then quits. A
        // test polling the display (each look a short-lived client) while
        // the program under test connects would lose its display at random.
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                 "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    // Xvfb writes its display number once it listens: well within a second
    // on an idle machine, many times that on a loaded one. One that says
    // nothing for a minute is stuck.
    display.clear();
    bool complete = false, timed_out = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd readable{fds[0], POLLIN, 0};
        const int n = ::poll(&readable, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (n < 0 && errno == EINTR) continue;
        timed_out = n == 0;
        char c;
        if (n <= 0 || ::read(fds[0], &c, 1) != 1) break;  // stuck, ended, or no Xvfb here
        if (c == '\n') {
            complete = true;
            break;
        }
        display += c;
    }
    ::close(fds[0]);
    if (complete && !display.empty()) return Launch::ready;
    if (timed_out) ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (timed_out) return Launch::stuck;
    return WIFEXITED(status) && WEXITSTATUS(status) == 127 ? Launch::missing : Launch::ended;
}

void start_private_server() {
    server_log = open_server_log();
    // A server that quits before it listens (its keymap compiled at the
    // same moment by a server of the same number elsewhere) is started
    // again; the tests use the display given only when none comes.
    for (int attempt = 0; attempt < 3; ++attempt) {
        pid_t pid = 0;
        std::string display;
        switch (launch_server(pid, display)) {
        case Launch::ready:
            private_server = pid;
            ::setenv("DISPLAY", (":" + display).c_str(), 1);
            std::atexit(stop_private_server);
            return;
        case Launch::ended:
            continue;
        case Launch::stuck:
            std::fprintf(stderr, "Xvfb gave no display within 60 s: using the display given\n");
            return;
        case Launch::missing:
            return;
        }
    }
    std::fprintf(stderr, "Xvfb quit before it gave a display: using the display given; its standard error:\n%s\n",
                 server_log_tail().c_str());
}

}  // namespace

std::string private_x_server_report() {
    if (private_server <= 0) return "no X server of the test's own";
    std::string out = "X server " + std::to_string(private_server) + " on " +
                      (std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "") + ": ";
    if (!private_server_ended())
        out += "still running";
    else if (WIFEXITED(server_status))
        out += "exited with status " + std::to_string(WEXITSTATUS(server_status));
    else if (WIFSIGNALED(server_status))
        out += "killed by signal " + std::to_string(WTERMSIG(server_status));
    out += "; its standard error:\n";
    out += server_log_tail();
    return out;
}

void use_private_x_server() {
    static const bool started = [] {
        start_private_server();
        return true;
    }();
    (void)started;
}

}  // namespace tarvo::testing
