#include "support/x_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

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
    std::string display;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') display += c;
    ::close(fds[0]);
    if (display.empty()) {  // no Xvfb here: use the display we were given
        ::waitpid(pid, nullptr, WNOHANG);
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
