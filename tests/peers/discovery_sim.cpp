/*
 * Answers discovery probes over UDP from a background thread and keeps a record of what arrived.
 * start() opens both responder sockets, one socket per device and an eventfd before it launches
 * the thread. run() polls the responders and hands a readable one to answer(), which records the
 * datagram, wakes waiters and then sends the replies. Tests read that record through received()
 * and wait_received(); the mutex guards it, while the devices, options and descriptors stay
 * unchanged once the thread runs.
 */
#include "peers/discovery_sim.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarvo::testing {
namespace {

constexpr uint16_t kDhPort = 37810;
constexpr uint16_t kWsPort = 3702;
constexpr const char* kDhGroup = "239.255.255.251";
constexpr const char* kWsGroup = "239.255.255.250";

// Reads errno, so call it before any other call, such as close(), can overwrite the value.
std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

sockaddr_in endpoint(const char* address, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &a.sin_addr);
    return a;
}

std::string text_of(const in_addr& a) {
    char buf[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, buf, sizeof buf);
    return buf;
}

// A responder socket as devices open it: on 0.0.0.0:port, in the group,
// told each datagram's destination.
Result<int> listener(uint16_t port, const char* group) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Error(errno_text("socket"));
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    sockaddr_in any = endpoint("0.0.0.0", port);
    ip_mreq join{};
    ::inet_pton(AF_INET, group, &join.imr_multiaddr);
    join.imr_interface.s_addr = htonl(INADDR_ANY);
    // Starts as success and turns into an error if bind or the group join fails. The error text is
    // built before close(), which could change errno.
    Result<int> r = fd;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) r = Error(errno_text("bind"));
    else if (::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) != 0)
        r = Error(errno_text("IP_ADD_MEMBERSHIP"));
    if (!r) ::close(fd);
    return r;
}

// Matches the tag by its ending, so any namespace prefix works:
// "<a:MessageID>uuid:7</a:MessageID>" gives "uuid:7". Empty when the tag or a following "</" is
// missing.
std::string message_id(const std::string& probe) {
    size_t at = probe.find("MessageID>");
    if (at == std::string::npos) return {};
    at += std::strlen("MessageID>");
    size_t end = probe.find("</", at);
    return end == std::string::npos ? std::string() : probe.substr(at, end - at);
}

// Resumes the search behind the inserted text, so a replacement that itself contains the pattern
// is not expanded again and cannot loop forever.
void replace_all(std::string& s, std::string_view what, const std::string& with) {
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
}

}  // namespace

Result<std::unique_ptr<DiscoverySim>> DiscoverySim::start(std::vector<SimDevice> devices, SimOptions options) {
    // The constructor is private, so make_unique cannot be used. From here on an early return
    // destroys the object, and the destructor closes whatever was opened so far.
    std::unique_ptr<DiscoverySim> sim(new DiscoverySim());
    sim->devices_ = std::move(devices);
    sim->options_ = options;
    auto dh = listener(kDhPort, kDhGroup);
    if (!dh) return dh.error().context("discovery simulator, DHDiscover responder");
    sim->dh_fd_ = *dh;
    auto ws = listener(kWsPort, kWsGroup);
    if (!ws) return ws.error().context("discovery simulator, WS-Discovery responder");
    sim->ws_fd_ = *ws;
    for (const auto& d : sim->devices_) {
        int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // Port 0 lets the kernel choose a free port, so replies carry the device's address but not
        // the responder's port.
        sockaddr_in own = endpoint(d.address.c_str(), 0);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0) {
            Error e(errno_text("bind"));
            if (fd >= 0) ::close(fd);
            return e.context("discovery simulator, device " + d.address);
        }
        // Pushed in device order: answer() relies on device_fds_[i] belonging to devices_[i].
        sim->device_fds_.push_back(fd);
    }
    sim->wake_fd_ = ::eventfd(0, EFD_CLOEXEC);
    if (sim->wake_fd_ < 0) return Error(errno_text("eventfd")).context("discovery simulator");
    // Started last, since run() uses the descriptors without a lock. The raw pointer stays valid
    // when the unique_ptr is moved, and the destructor joins the thread before the object goes.
    sim->thread_ = std::thread([p = sim.get()] { p->run(); });
    return sim;
}

DiscoverySim::~DiscoverySim() {
    // Not joinable when start() failed early; then there is only closing to do. Otherwise the
    // thread must end first, because it still polls and sends on these descriptors.
    if (thread_.joinable()) {
        uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wake_fd_, &one, sizeof one);
        thread_.join();
    }
    for (int fd : {dh_fd_, ws_fd_, wake_fd_})
        if (fd >= 0) ::close(fd);
    for (int fd : device_fds_) ::close(fd);
}

void DiscoverySim::run() {
    pollfd fds[3] = {{wake_fd_, POLLIN, 0}, {dh_fd_, POLLIN, 0}, {ws_fd_, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before the responders, so a stop wins over datagrams still queued.
        if (fds[0].revents) return;
        // Takes one datagram per round. Any left in the socket make the next poll() return at
        // once.
        if (fds[1].revents & POLLIN) answer(Protocol::dhdiscover, dh_fd_);
        if (fds[2].revents & POLLIN) answer(Protocol::ws_discovery, ws_fd_);
    }
}

void DiscoverySim::answer(Protocol protocol, int fd) {
    // Larger than any UDP payload over IPv4, so a datagram is not cut short; it is trimmed to the
    // received size below.
    std::string buf(65536, '\0');
    sockaddr_in from{};
    char control[256];
    iovec iov{buf.data(), buf.size()};
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n = ::recvmsg(fd, &msg, 0);
    if (n < 0) return;
    buf.resize(static_cast<size_t>(n));
    std::string to;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            in_pktinfo info;
            // Copied out because CMSG_DATA need not be aligned for in_pktinfo.
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            to = text_of(info.ipi_addr);
        }
    }
    {
        // Recorded before any reply goes out, so a client that holds a reply can already find its
        // probe in received(). The lock ends before the notify, so a woken waiter need not block
        // on it.
        std::lock_guard lock(mutex_);
        received_.push_back({protocol, std::chrono::steady_clock::now(),
                             text_of(from.sin_addr) + ":" + std::to_string(ntohs(from.sin_port)), to, buf});
    }
    changed_.notify_all();

    auto reply_to = [&](int out, const std::string& bytes) {
        ::sendto(out, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
    };
    // The echo leaves through the responder socket and precedes the device replies.
    if (options_.echo) reply_to(fd, buf);
    for (size_t i = 0; i < devices_.size(); ++i) {
        const SimDevice& d = devices_[i];
        if (protocol == Protocol::dhdiscover && d.dh_reply && (d.answer_broadcast || to != "255.255.255.255"))
            reply_to(device_fds_[i], *d.dh_reply);
        if (protocol == Protocol::ws_discovery && d.ws_reply) {
            // Works on a copy, so the placeholder is still there for the next probe.
            std::string reply = *d.ws_reply;
            replace_all(reply, "{relates}", message_id(buf));
            reply_to(device_fds_[i], reply);
        }
    }
}

std::vector<Received> DiscoverySim::received(Protocol protocol) const {
    std::lock_guard lock(mutex_);
    std::vector<Received> out;
    for (const auto& r : received_)
        if (r.protocol == protocol) out.push_back(r);
    return out;
}

bool DiscoverySim::wait_received(Protocol protocol, std::size_t n, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    // Counts from the start of the simulation, not from this call: if 6 have already arrived,
    // waiting for 6 returns true at once. False means the limit passed first.
    return changed_.wait_for(lock, limit, [&] {
        std::size_t count = 0;
        for (const auto& r : received_) count += r.protocol == protocol;
        return count >= n;
    });
}

std::string dhip_frame(std::string_view json) {
    std::string out(32, '\0');
    // Writes v in little-endian order whatever the host's: 300 becomes the bytes 2c 01 00 00.
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xff);
    };
    put(0, 32);
    out.replace(4, 4, "DHIP");
    // Both length fields count the JSON without the closing zero byte: 10 bytes of JSON give a
    // 43-byte frame with 10 in each field.
    put(16, static_cast<uint32_t>(json.size()));
    put(24, static_cast<uint32_t>(json.size()));
    out += json;
    out += '\0';
    return out;
}

std::string probe_matches(std::string_view xaddrs, std::string_view scopes, bool prefixed) {
    // Affects only the discovery elements; the envelope and addressing elements keep their
    // prefixes either way. "{relates}" is left in the text for answer() to fill in.
    std::string p = prefixed ? "d:" : "";
    std::string xml =
        R"(<?xml version="1.0" encoding="UTF-8"?>)"
        R"(<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://www.w3.org/2003/05/soap-envelope")"
        R"( xmlns:wsa="http://schemas.xmlsoap.org/ws/2004/08/addressing")"
        R"( xmlns:d="http://schemas.xmlsoap.org/ws/2005/04/discovery")"
        R"( xmlns:dn="http://www.onvif.org/ver10/network/wsdl">)"
        "<SOAP-ENV:Header><wsa:MessageID>urn:uuid:0b6fdd5e-1f2a-4c7e-9d3b-6a5e4f3c2b1a</wsa:MessageID>"
        "<wsa:RelatesTo>{relates}</wsa:RelatesTo>"
        "<wsa:To>http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</wsa:To>"
        "<wsa:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches</wsa:Action>"
        "</SOAP-ENV:Header>\n<SOAP-ENV:Body>\n";
    xml += "<" + p + "ProbeMatches><" + p + "ProbeMatch>";
    xml += "<wsa:EndpointReference><wsa:Address>urn:uuid:2419d68a-2dd2-21b2-a205-ec71dbe60a35</wsa:Address>"
           "</wsa:EndpointReference>";
    xml += "<" + p + "Types>dn:NetworkVideoTransmitter</" + p + "Types>";
    // Scopes and XAddrs go in unescaped, so the caller must pass text that is valid inside an XML
    // element.
    xml += "<" + p + "Scopes>" + std::string(scopes) + "</" + p + "Scopes>";
    xml += "<" + p + "XAddrs>" + std::string(xaddrs) + "</" + p + "XAddrs>";
    xml += "<" + p + "MetadataVersion>1</" + p + "MetadataVersion>";
    xml += "</" + p + "ProbeMatch></" + p + "ProbeMatches>\n</SOAP-ENV:Body></SOAP-ENV:Envelope>";
    return xml;
}

}  // namespace tarvo::testing
