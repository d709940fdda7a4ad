/*
 * Builds a private Apache tree in a temporary folder (served files, a Digest user file, a
 * configuration) and runs the server on it as a child process. start() writes the content and the
 * user file once, then calls launch() up to five times; each attempt picks a new port and rewrites
 * the configuration. An attempt counts as started when the port accepts a connection while the
 * child has not exited. The destructor stops the server before it deletes the folder.
 */
#include "support/apache_digest.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "platform/auth/md5.h"
#include "support/eventually.h"

namespace fs = std::filesystem;

namespace tarvo::testing {
namespace {

// Used both in the hash of the user file and as AuthName. The two must agree, because the stored
// MD5 covers the realm and a mismatch would refuse the right password.
constexpr const char* kRealm = "tarvo";
constexpr const char* kModules = "/usr/lib/apache2/modules/";

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the content is written out
    // before the permissions change.
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
}

// A port on 127.0.0.1 that was free a moment ago.
uint16_t free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    // The port stays 0 here, which makes bind() pick an unused one; getsockname() then tells
    // which. If any call fails, the result is 0.
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    uint16_t port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    // Closing gives the port up so that Apache can bind it.
    if (fd >= 0) ::close(fd);
    return port;
}

bool accepts(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

Result<std::unique_ptr<ApacheDigest>> ApacheDigest::start(const std::string& user, const std::string& password,
                                                          const std::map<std::string, std::string>& files) {
    // The constructor is private, so make_unique cannot reach it. From here on an early return
    // runs the destructor, which cleans up.
    std::unique_ptr<ApacheDigest> a(new ApacheDigest());
    // mkdtemp replaces the six X in place, so it needs a writable string; afterwards tmpl holds
    // the real folder name.
    std::string tmpl = (fs::temp_directory_path() / "tarvo-apache-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return Error("mkdtemp failed").context("apache");
    a->dir_ = tmpl;
    // Its workers run as www-data and must read the files.
    fs::permissions(a->dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    for (const auto& [rel, content] : files) write(a->dir_ / "htdocs" / rel, content);
    // With no files the loop above creates nothing, yet DocumentRoot must exist.
    fs::create_directories(a->dir_ / "htdocs");
    // The user file as htdigest writes it: user:realm:MD5(user:realm:password).
    write(a->dir_ / "users", user + ":" + kRealm + ":" +
                                 auth::md5_hex(user + ":" + kRealm + ":" + password) + "\n");
    // A port taken by someone else between the probe and the start: try another.
    Result<void> r = Error("not started");
    // r starts as an error so that the loop runs at least once. Any failure is retried, not just a
    // lost port, and the last error is the one reported.
    for (int attempt = 0; attempt < 5 && !r; ++attempt) r = a->launch();
    if (!r) return r.error().context("apache");
    return a;
}

Result<void> ApacheDigest::launch() {
    port_ = free_port();
    std::string d = dir_.string();
    std::string m = kModules;
    // ErrorLog goes to stderr so that a failed start can be explained from the child's stderr
    // tail.
    std::string conf = "ServerRoot \"" + d + "\"\n" +
                       "Listen 127.0.0.1:" + std::to_string(port_) + "\n"
                       "ServerName 127.0.0.1\n"
                       "PidFile \"" + d + "/apache.pid\"\n"
                       "DefaultRuntimeDir \"" + d + "\"\n"
                       "Mutex file:" + d + " default\n"
                       "ErrorLog /dev/stderr\n"
                       "LogLevel warn\n"
                       "User www-data\n"
                       "Group www-data\n"
                       "LoadModule mpm_prefork_module " + m + "mod_mpm_prefork.so\n"
                       "LoadModule authn_core_module " + m + "mod_authn_core.so\n"
                       "LoadModule authn_file_module " + m + "mod_authn_file.so\n"
                       "LoadModule authz_core_module " + m + "mod_authz_core.so\n"
                       "LoadModule authz_user_module " + m + "mod_authz_user.so\n"
                       "LoadModule auth_digest_module " + m + "mod_auth_digest.so\n"
                       "DocumentRoot \"" + d + "/htdocs\"\n"
                       "<Directory \"" + d + "/htdocs\">\n"
                       "  AuthType Digest\n"
                       "  AuthName \"" + kRealm + "\"\n"
                       "  AuthDigestProvider file\n"
                       "  AuthUserFile \"" + d + "/users\"\n"
                       "  Require valid-user\n"
                       "</Directory>\n";
    write(dir_ / "httpd.conf", conf);
    // Shared with the exit callback, which holds its own reference and so may run after launch()
    // has returned.
    auto exited = std::make_shared<std::atomic<bool>>(false);
    auto process = PeerProcess::start({"/usr/sbin/apache2", "-X", "-f", d + "/httpd.conf"}, {}, nullptr,
                                      [exited] { *exited = true; });
    if (!process) return process.error();
    process_ = std::move(*process);
    uint16_t port = port_;
    // Generous: a loaded machine may take many times the second it needs.
    eventually([&] { return *exited || accepts(port); }, std::chrono::seconds(60));
    // The exit flag is tested first: if another program took the port, it could accept the
    // connection although Apache has already given up.
    if (!*exited && accepts(port)) return {};
    std::string tail = process_->stderr_tail();
    process_->stop();
    return Error(tail.empty() ? "did not listen within 60 s" : tail);
}

ApacheDigest::~ApacheDigest() {
    if (process_) process_->stop();
    // With an error_code, a failed removal is not thrown out of the destructor.
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

}  // namespace tarvo::testing
