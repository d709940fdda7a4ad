// The probes' socket, made inside a private network namespace.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <boost/asio/io_context.hpp>

#include "discovery/udp.h"
#include "support/private_network.h"

namespace discovery {
namespace {

namespace asio = boost::asio;
using Udp = asio::ip::udp;
using tarvo::testing::NetNamespace;

// The value starts at 0, so an option that cannot be read also shows as 0 and fails a check for 1.
int option(Udp::socket& s, int name) {
    int value = 0;
    socklen_t len = sizeof value;
    ::getsockopt(s.native_handle(), SOL_SOCKET, name, &value, &len);
    return value;
}

// Waits for one datagram on s (at most 5 s); its text, or "" on time-out.
std::string receive_one(Udp::socket& s) {
    pollfd p{s.native_handle(), POLLIN, 0};
    // poll gives 0 on time-out and -1 on error; both end as "", so a lost datagram fails the
    // caller's comparison instead of hanging the test.
    if (::poll(&p, 1, 5000) != 1) return "";
    // A longer datagram would be cut to 256 bytes; the longest sent here, "to group", has 8.
    char buf[256];
    Udp::endpoint from;
    boost::system::error_code ec;
    size_t n = s.receive_from(asio::buffer(buf), from, 0, ec);
    return ec ? "" : std::string(buf, n);
}

class UdpSocket : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = NetNamespace::create(NetNamespace::Kind::loopback);
        // A skip in SetUp keeps the test body from running, so the bodies can use ns_ without a
        // null check.
        if (!made) GTEST_SKIP() << made.error().text();
        ns_ = std::move(*made);
    }
    std::unique_ptr<NetNamespace> ns_;
    // Must outlive the sockets made on it: they are locals of the test bodies, gone before the
    // fixture is.
    asio::io_context io_;
};

TEST_F(UdpSocket, OptionsNonBlockingAndBoundToAnyAddress) {
    auto socket = ns_->run([&] { return discovery::udp(io_.get_executor(), 0, std::nullopt); });
    ASSERT_TRUE(socket) << socket.error().text();
    EXPECT_EQ(option(*socket, SO_REUSEADDR), 1);
    EXPECT_EQ(option(*socket, SO_REUSEPORT), 1);
    EXPECT_EQ(option(*socket, SO_BROADCAST), 1);
    EXPECT_TRUE(::fcntl(socket->native_handle(), F_GETFL) & O_NONBLOCK);
    auto local = socket->local_endpoint();
    EXPECT_EQ(local.address().to_string(), "0.0.0.0");
    // Port 0 was asked for, so the kernel picks a free one at bind; 0 here would mean the socket
    // was never bound.
    EXPECT_NE(local.port(), 0);
}

TEST_F(UdpSocket, SharedPortWithGroupHearsGroupAndBroadcast) {
    const auto group = asio::ip::make_address_v4("239.255.255.251");
    auto first = ns_->run([&] { return discovery::udp(io_.get_executor(), 37810, group); });
    ASSERT_TRUE(first) << first.error().text();
    // Binding 37810 again while first holds it works only because both sockets set the reuse
    // options.
    auto second = ns_->run([&] { return discovery::udp(io_.get_executor(), 37810, std::nullopt); });
    ASSERT_TRUE(second) << second.error().text();
    EXPECT_EQ(second->local_endpoint().port(), 37810);

    auto sender = ns_->run([&] { return discovery::udp(io_.get_executor(), 0, std::nullopt); });
    ASSERT_TRUE(sender) << sender.error().text();
    // A socket stays in the network namespace it was created in, so sending needs no ns_->run.
    sender->send_to(asio::buffer(std::string("to group")), Udp::endpoint(group, 37810));
    EXPECT_EQ(receive_one(*first), "to group");
    // Without SO_BROADCAST on the sender, the kernel refuses this address.
    sender->send_to(asio::buffer(std::string("to all")), Udp::endpoint(asio::ip::address_v4::broadcast(), 37810));
    EXPECT_EQ(receive_one(*first), "to all");
}

TEST_F(UdpSocket, FailingStepGivesItsError) {
    auto bad_group = ns_->run([&] { return discovery::udp(io_.get_executor(), 0, asio::ip::make_address_v4("10.1.2.3")); });
    ASSERT_FALSE(bad_group);
    // rfind from position 0 matches only at the start: the prefix is fixed, the system's wording
    // after it is left open.
    EXPECT_EQ(bad_group.error().text().rfind("udp socket: multicast join: ", 0), 0u) << bad_group.error().text();
}

}  // namespace
}  // namespace discovery
