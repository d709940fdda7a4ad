// dahua::get against the device peer: which answer each 401 gets, when
// no password is sent at all, status errors, hostile host texts and the
// time-outs.
#include "dahua/http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dahua/run.h"
#include "support/device_sim.h"
#include "support/rtsp_server.h"

namespace {

using namespace std::chrono_literals;
using dahua::Device;
using dahua::testing::run;
using tarvo::testing::DeviceSim;
using tarvo::testing::hex;

// The colon matters for Basic, which joins user and password with one: the first colon separates,
// later ones belong to the password. The "ö" is two bytes in UTF-8.
constexpr const char* kPassword = "pa:ss wörd";
constexpr const char* kPath = "/cgi-bin/configManager.cgi?action=getConfig&name=ChannelTitle";

// Gives null after a failed start, with the failure already recorded, so callers assert the
// pointer before they use it.
std::unique_ptr<DeviceSim> start_sim(const std::string& auth) {
    auto sim = DeviceSim::start({.auth = auth, .password = kPassword});
    EXPECT_TRUE(sim) << sim.error().text();
    return sim ? std::move(*sim) : nullptr;
}

Device device_of(const DeviceSim& sim, std::string password = kPassword) {
    return {"127.0.0.1", "admin", std::move(password), sim.port()};
}

// The status of the last response, or the error's text.
std::string outcome(const Device& d, const std::string& path = kPath) {
    // A response gives "status " and its number, an error gives its own text. "status 200" is thus
    // a response, while "status HTTP 401 Unauthorized" is an error.
    auto r = run(dahua::get(d, path, 30s));
    return r ? "status " + std::to_string(r->status()) : r.error().text();
}

// One entry per request the device got, "none" for a request without credentials. The length
// therefore also tells how often the client tried.
std::vector<std::string> auths(const DeviceSim& sim) {
    std::vector<std::string> out;
    for (const auto& r : sim.requests()) out.push_back(r.auth);
    return out;
}

using Auths = std::vector<std::string>;

// Each mode gets one call with the right password and one with a wrong one, against the same
// simulator. The first request goes out without credentials, and a 401 brings at most one more. A
// wrong password then ends as the plain 401 under Basic, but as kBadCredentials under Digest.
TEST(DahuaGet, EachAuthenticationModeIsAnsweredOnceAndAWrongPasswordFails) {
    struct Case {
        std::string mode;
        Auths right;       // requests the device saw with the right password
        std::string wrong; // the error with a wrong one
    };
    const Case cases[] = {
        {"none", {"none"}, "status 200"},
        {"basic", {"none", "basic"}, "status HTTP 401 Unauthorized"},
        {"digest", {"none", "digest"}, dahua::kBadCredentials},
        {"digest-noqop", {"none", "digest"}, dahua::kBadCredentials},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        auto sim = start_sim(c.mode);
        ASSERT_TRUE(sim);
        EXPECT_EQ(outcome(device_of(*sim)), "status 200");
        EXPECT_EQ(auths(*sim), c.right);
        EXPECT_EQ(outcome(device_of(*sim, "wrong")), c.wrong);
        // The list covers both calls: for "digest" two requests with the right password and two
        // with the wrong one, 4 in all; for "none" 1 + 1 = 2.
        EXPECT_EQ(sim->requests().size(), c.right.size() * 2);  // one retry at most
    }
}

TEST(DahuaGet, TheChallengesOfA401DecideTheAnswerAndNoPasswordGoesOutWithoutOne) {
    const std::string digest = R"(Digest realm="Login to x", qop="auth", nonce="abc123", opaque="op")";
    struct Case {
        const char* name;
        std::vector<std::string> challenges;
        std::string outcome;
        Auths seen;
    };
    // Digest wins even when Basic is listed first, and scheme names match in any case. A 401
    // without a challenge is answered with Basic, but one that names only other schemes gets no
    // second request. A Digest challenge without a readable nonce ends in kBadChallenge after one
    // request, not in a fall back to Basic. digest.substr(6) cuts off the word "Digest", so that
    // only the spelling of the scheme changes.
    const Case cases[] = {
        {"Basic first, Digest second", {R"(Basic realm="x")", digest}, "status 200", {"none", "digest"}},
        {"scheme in lower case", {"digest" + digest.substr(6)}, "status 200", {"none", "digest"}},
        {"scheme in upper case", {"DIGEST" + digest.substr(6)}, "status 200", {"none", "digest"}},
        {"no challenge at all", {}, "status 200", {"none", "basic"}},
        {"Basic only", {R"(Basic realm="x")"}, "status 200", {"none", "basic"}},
        {"basic in lower case", {R"(basic realm="x")"}, "status 200", {"none", "basic"}},
        {"only other schemes", {"Negotiate", R"(Bearer realm="x")"}, "status HTTP 401 Unauthorized", {"none"}},
        {"Digest without nonce", {R"(Digest realm="x", qop="auth")"}, dahua::kBadChallenge, {"none"}},
        {"Digest with an open quote", {R"(Digest realm="x, nonce="n)"}, dahua::kBadChallenge, {"none"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sim = start_sim("none");
        ASSERT_TRUE(sim);
        sim->challenges(c.challenges);
        EXPECT_EQ(outcome(device_of(*sim)), c.outcome);
        EXPECT_EQ(auths(*sim), c.seen);
    }
}

TEST(DahuaGet, StatusErrorsNameCodeAndReasonAndSendNoSecondRequest) {
    auto sim = start_sim("none");
    ASSERT_TRUE(sim);
    // Only a 401 leads to a second request; a 404 becomes an error at once, its text made of the
    // code and the reason.
    EXPECT_EQ(outcome(device_of(*sim), "/cgi-bin/nothing.cgi"), "status HTTP 404 Not Found");
    EXPECT_EQ(auths(*sim), Auths{"none"});
}

TEST(DahuaGet, AHostThatCouldChangeTheRequestIsRefusedBeforeAnyConnection) {
    auto sim = start_sim("none");
    ASSERT_TRUE(sim);
    const std::string hosts[] = {"127.0.0.1/x",     " 127.0.0.1",  "127.0.0.1\r\nX-Evil: 1", "127.0.0.1\t",
                                 "admin@127.0.0.1", "127.0.0.1?a", "127.0.0.1#a",            "127.0.0.1\\x",
                                 "127.0.0.1:80",    "",            "127.0.0.1\x7f",          "[not-v6]",
                                 "[::1",            "127.0.0.1 ",  std::string("127.0.0.1\0", 10)};
    for (const auto& host : hosts) {
        // User, password and port are the ones that work, so the host alone can cause the error.
        Device d{host, "admin", kPassword, sim->port()};
        EXPECT_EQ(outcome(d), "endereço HTTP inválido: host com caracteres não permitidos") << host;
    }
    // The error text alone would not show that nothing had been sent; the device's empty list
    // does.
    EXPECT_TRUE(sim->requests().empty());
    // Names go through the resolver; bracketed IPv6 literals are hosts too.
    EXPECT_EQ(outcome({"localhost", "admin", kPassword, sim->port()}), "status 200");
    // The literal passes the host check and fails only at connecting, as the different error text
    // shows.
    EXPECT_NE(outcome({"[::1]", "admin", kPassword, sim->port()}).find("conexão HTTP"), std::string::npos);
}

TEST(DahuaGet, AUserOrPasswordThatCouldSplitTheRequestIsRefusedBeforeAnyConnection) {
    // A peer that would take any connection: none may reach it.
    auto peer = tarvo::testing::SilentServer::start();
    ASSERT_TRUE(peer);
    // One CR, LF or NUL in either field is enough to be refused. The lengths 6 and 3 keep the
    // bytes after the NUL, which a plain literal would lose.
    const std::pair<std::string, std::string> cases[] = {
        {"admin\r\nX-Evil: 1", kPassword}, {"admin\r", kPassword},   {"\nadmin", kPassword},
        {std::string("ad\0min", 6), kPassword}, {"admin", "pw\r\nX-Evil: 1"}, {"admin", "\n"},
        {"admin", "pw\r"},                  {"admin", std::string("p\0w", 3)},
    };
    for (const auto& [user, password] : cases) {
        // The peer never answers, so the 1 s limit keeps the test from hanging if a request did
        // get through.
        auto r = run(dahua::get({"127.0.0.1", user, password, (*peer)->port()}, kPath, 1s));
        ASSERT_FALSE(r) << hex(user) << " " << hex(password);
        EXPECT_EQ(r.error().text(), "credenciais HTTP inválidas: usuário ou senha com caracteres não permitidos")
            << hex(user) << " " << hex(password);
    }
    EXPECT_EQ((*peer)->accepted(), 0);
}

TEST(DahuaGet, TransportFailuresAndTheOverallTimeOut) {
    // Only the prefix is compared, since the rest is the system's wording. "conexão HTTP" marks a
    // failure to connect, "resposta HTTP" one after the connection stood.
    auto refused = outcome({"127.0.0.1", "", "", tarvo::testing::refused_port()});
    EXPECT_TRUE(refused.starts_with("conexão HTTP: ")) << refused;

    // The server takes the request and never answers.
    auto silent = tarvo::testing::SilentServer::start();
    ASSERT_TRUE(silent);
    auto start = std::chrono::steady_clock::now();
    auto r = run(dahua::get({"127.0.0.1", "", "", (*silent)->port()}, kPath, 1s));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "resposta HTTP: timeout: deadline has elapsed");
    // Only a lower bound, so that a slow machine cannot fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1s);
}

// The limit given to get() goes on running while next_chunk() reads the body. The "get: " prefix
// tells a failure before the body from the expected one, which must come from reading. The device
// is a parameter of the coroutine lambda, not a capture, and so lives in the coroutine's own
// frame.
TEST(DahuaGet, TheOverallTimeOutAlsoBoundsReadingTheBody) {
    auto sim = start_sim("digest");
    ASSERT_TRUE(sim);
    sim->silent(true);
    auto r = run([](Device d) -> boost::asio::awaitable<std::string> {
        auto response = co_await dahua::get(d, "/cgi-bin/eventManager.cgi?action=attach&codes=[All]", 2s);
        if (!response) co_return "get: " + response.error().text();
        for (;;) {
            auto chunk = co_await response->next_chunk();
            if (!chunk) co_return chunk.error().text();
            // A chunk result has two layers: the outer one is empty on an error, the inner one at
            // the end of the body.
            if (!*chunk) co_return "end";
        }
    }(device_of(*sim)));
    EXPECT_EQ(r, "resposta HTTP: timeout: deadline has elapsed");
}

// A listener whose accept queue is full: the kernel ignores further
// connection attempts, so connecting waits until the client gives up.
class FullListener {
public:
    FullListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        // sin_port stays 0, so bind() picks a free port. getsockname() then writes it back into
        // addr, which the connects below reuse.
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        ::listen(fd_, 0);
        // Nobody accepts these connections, so they fill the queue. They are non-blocking because
        // a blocking connect would hang here as soon as the queue is full.
        for (int i = 0; i < 4; ++i) {
            int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            ::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
            fillers_.push_back(c);
        }
    }
    ~FullListener() {
        for (int c : fillers_) ::close(c);
        ::close(fd_);
    }
    uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
    std::vector<int> fillers_;
};

TEST(DahuaGet, ConnectingGivesUpAfterFourSeconds) {
    FullListener full;
    auto start = std::chrono::steady_clock::now();
    // Without an overall limit, only the connect time-out can end this call.
    auto r = run(dahua::get({"127.0.0.1", "", "", full.port()}, kPath, std::nullopt));
    auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "conexão HTTP: timeout: deadline has elapsed");
    EXPECT_GE(took, dahua::kConnectTimeout);
}

}  // namespace
