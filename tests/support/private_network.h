// Network namespaces for tests that send multicast or broadcast datagrams,
// which must never reach a real network.
//
//   auto ns = NetNamespace::create(NetNamespace::Kind::loopback);
//   if (!ns) GTEST_SKIP() << ns.error().text();
//   auto sim = (*ns)->run([&] { return DiscoverySim::start(devices); });   // sockets made inside
//   NetThread net(**ns);                       // an io_context run by a thread inside it
//   auto join = tarvo::async::spawn(net.executor(), discovery::scan(...));
//
// A socket belongs to the namespace of the thread that made it, whatever
// thread uses it later. Making a namespace needs root (or a user namespace
// mapping to root); without it create() fails with a message saying so.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "platform/result.h"

namespace tarvo::testing {

class NetNamespace {
public:
    enum class Kind {
        // lo up with multicast, routes for 224.0.0.0/4 and 255.255.255.255
        // on lo: as scripts/test sets up the suite's namespace.
        loopback,
        // lo down and no routes: a machine without a working network.
        none,
    };

    static Result<std::unique_ptr<NetNamespace>> create(Kind kind);
    ~NetNamespace();
    NetNamespace(const NetNamespace&) = delete;
    NetNamespace& operator=(const NetNamespace&) = delete;

    // Moves the calling thread into the namespace.
    Result<void> enter() const;

    // Runs fn on a new thread inside the namespace and returns its result.
    template <class F>
    auto run(F fn) const -> std::invoke_result_t<F> {
        using R = std::invoke_result_t<F>;
        std::optional<R> out;
        Result<void> entered;
        std::thread t([&] {
            entered = enter();
            if (entered) out.emplace(fn());
        });
        t.join();
        if (!entered) return R(entered.error());
        return std::move(*out);
    }

private:
    explicit NetNamespace(int fd) : fd_(fd) {}
    int fd_;
};

// An io_context run by one thread inside a namespace, for as long as it lives.
class NetThread {
public:
    explicit NetThread(const NetNamespace& ns);
    ~NetThread();

    boost::asio::io_context::executor_type executor() { return context_.get_executor(); }

private:
    boost::asio::io_context context_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    std::thread thread_;
};

// Whether this process's network namespace holds nothing but loopback
// interfaces (as the one scripts/test makes), so datagrams sent from it
// cannot leave the machine. When not, `why` says so for a skip message.
bool only_loopback_network(std::string* why);

}  // namespace tarvo::testing
