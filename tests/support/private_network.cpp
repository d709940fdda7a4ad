/*
 * Makes network namespaces that are held through an open descriptor, and threads that work inside
 * them. create() lets a short-lived thread leave the current namespace, set up loopback if asked
 * and open a descriptor for the new one; enter() later moves a calling thread in, as NetThread
 * does before running its io_context. A separate check tells whether the process's own namespace
 * has nothing but loopback interfaces. Failures come back as text naming the step, except in
 * NetThread, which aborts.
 */
#include "support/private_network.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tarvo::testing {
namespace {

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

sockaddr_in ipv4(const char* text) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, text, &a.sin_addr);
    return a;
}

Result<void> add_route(int fd, const char* dst, const char* mask, bool host) {
    rtentry rt{};
    sockaddr_in d = ipv4(dst), m = ipv4(mask);
    std::memcpy(&rt.rt_dst, &d, sizeof d);
    std::memcpy(&rt.rt_genmask, &m, sizeof m);
    rt.rt_flags = static_cast<unsigned short>(RTF_UP | (host ? RTF_HOST : 0));
    char lo[] = "lo";
    rt.rt_dev = lo;
    if (::ioctl(fd, SIOCADDRT, &rt) != 0) return Error(errno_text("route")).context(dst);
    return {};
}

// On the calling thread, inside the new namespace: lo up with multicast and
// the two routes discovery needs.
Result<void> set_up_loopback() {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Error(errno_text("socket"));
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    Result<void> r;
    if (::ioctl(fd, SIOCGIFFLAGS, &ifr) != 0) {
        r = Error(errno_text("lo flags"));
    } else {
        ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP | IFF_MULTICAST);
        if (::ioctl(fd, SIOCSIFFLAGS, &ifr) != 0) r = Error(errno_text("lo up"));
    }
    // lo has to be up first, as the kernel refuses routes through an interface that is down.
    if (r) r = add_route(fd, "224.0.0.0", "240.0.0.0", false);
    if (r) r = add_route(fd, "255.255.255.255", "255.255.255.255", true);
    ::close(fd);
    return r;
}

}  // namespace

Result<std::unique_ptr<NetNamespace>> NetNamespace::create(Kind kind) {
    Result<int> fd = Error("not made");
    // unshare moves only the calling thread; this one ends right after, the
    // namespace living on through the descriptor.
    std::thread t([&] {
        if (::unshare(CLONE_NEWNET) != 0) {
            fd = Error(errno_text("unshare(CLONE_NEWNET)"))
                     .context("cannot make a private network namespace (needs root or user namespaces); "
                              "run the tests through scripts/test");
            return;
        }
        if (kind == Kind::loopback) {
            if (auto r = set_up_loopback(); !r) {
                fd = r.error().context("setting up the private network namespace");
                return;
            }
        }
        // thread-self, because /proc/self would give the main thread's namespace, which unshare
        // left alone.
        int f = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (f < 0) fd = Error(errno_text("/proc/thread-self/ns/net"));
        else fd = f;
    });
    t.join();
    if (!fd) return fd.error();
    return std::unique_ptr<NetNamespace>(new NetNamespace(*fd));
}

NetNamespace::~NetNamespace() { ::close(fd_); }

Result<void> NetNamespace::enter() const {
    if (::setns(fd_, CLONE_NEWNET) != 0) return Error(errno_text("setns"));
    return {};
}

// The new thread may read ns after the constructor has returned, so ns must live until the thread
// has entered. The work guard keeps run() from returning while nothing is queued.
NetThread::NetThread(const NetNamespace& ns) : work_(context_.get_executor()) {
    thread_ = std::thread([this, &ns] {
        // A thread that cannot enter must not run anything outside it.
        if (auto r = ns.enter(); !r) {
            std::fprintf(stderr, "NetThread: %s\n", r.error().text().c_str());
            std::abort();
        }
        context_.run();
    });
}

NetThread::~NetThread() {
    work_.reset();
    // Does not wait for queued work: run() returns after the handler in progress, and the join
    // comes before context_ is destroyed.
    context_.stop();
    thread_.join();
}

bool only_loopback_network(std::string* why) {
    struct stat self{}, init{};
    // Two paths name the same namespace when inode and device both match. If either cannot be
    // read, the interface check below decides alone.
    if (::stat("/proc/self/ns/net", &self) == 0 && ::stat("/proc/1/ns/net", &init) == 0 &&
        self.st_ino == init.st_ino && self.st_dev == init.st_dev) {
        if (why) *why = "the process shares the machine's network namespace";
        return false;
    }
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (why) *why = errno_text("socket");
        return false;
    }
    bool only_loopback = true;
    struct if_nameindex* names = ::if_nameindex();
    // The list ends with an entry of index 0. An interface whose flags cannot be read counts as
    // not loopback.
    for (struct if_nameindex* n = names; n && n->if_index != 0; ++n) {
        ifreq ifr{};
        std::strncpy(ifr.ifr_name, n->if_name, IFNAMSIZ - 1);
        if (::ioctl(fd, SIOCGIFFLAGS, &ifr) != 0 || !(ifr.ifr_flags & IFF_LOOPBACK)) {
            if (why) *why = std::string("network interface ") + n->if_name + " is not loopback";
            only_loopback = false;
            break;
        }
    }
    if (names) {
        ::if_freenameindex(names);
    } else {
        // A failed listing skips the loop above with only_loopback still true, so the answer is
        // turned to no here.
        if (why) *why = errno_text("if_nameindex");
        only_loopback = false;
    }
    ::close(fd);
    return only_loopback;
}

}  // namespace tarvo::testing
