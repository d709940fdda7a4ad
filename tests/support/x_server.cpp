#include "support/x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tarvo::testing {

namespace {

pid_t private_server = 0;

void stop_private_server() {
    if (private_server > 0) {
        ::kill(private_server, SIGTERM);
        ::waitpid(private_server, nullptr, 0);
        private_server = 0;
    }
}

void start_private_server() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return;
    }
    if (pid == 0) {
        ::close(fds[0]);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        const std::string fd = std::to_string(fds[1]);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    // Xvfb writes its display number once it listens: well within a second
    // on an idle machine, many times that on a loaded one. One that says
    // nothing for a minute is stuck; the tests then use the display given.
    std::string display;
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
        if (n <= 0 || ::read(fds[0], &c, 1) != 1) break;  // stuck, or no Xvfb here
        if (c == '\n') {
            complete = true;
            break;
        }
        display += c;
    }
    ::close(fds[0]);
    if (!complete || display.empty()) {
        if (timed_out) std::fprintf(stderr, "Xvfb gave no display within 60 s: using the display given\n");
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return;
    }
    private_server = pid;
    ::setenv("DISPLAY", (":" + display).c_str(), 1);
    std::atexit(stop_private_server);
}

}  // namespace

void use_private_x_server() {
    static const bool started = [] {
        start_private_server();
        return true;
    }();
    (void)started;
}

}  // namespace tarvo::testing
