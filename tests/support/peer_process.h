// A test peer run as a child process: in a process group of its own (so
// stop() ends whatever it started), its standard output read line by line
// on a thread, its standard input open for commands, the tail of its
// standard error kept for error texts.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/result.h"

namespace tarvo::testing {

class PeerProcess {
public:
    using LineHandler = std::function<void(const std::string& line)>;

    // Starts argv[0] (a full path) with the environment plus `extra_env`
    // ("NAME=value"), XDG_CACHE_HOME as the test program started with it
    // unless `extra_env` sets it; `on_line` gets each output line (without its line feed)
    // on the reader thread, and `on_exit` runs there once the output ends.
    static Result<std::unique_ptr<PeerProcess>> start(std::vector<std::string> argv,
                                                      std::vector<std::string> extra_env, LineHandler on_line,
                                                      std::function<void()> on_exit);
    ~PeerProcess();  // stop()

    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // Writes one line to its standard input; false when that is closed.
    bool write_line(const std::string& line);
    // Kills its group (SIGTERM, then SIGKILL) and reaps it; waits for the
    // reader thread, which reads the output to its end (for 10 s at most:
    // a process that left the group may hold it open). Idempotent.
    void stop();
    // The last few KiB of its standard error, line ends trimmed.
    std::string stderr_tail() const;

private:
    PeerProcess() = default;
    void read_output(int out_fd, int err_fd);

    LineHandler on_line_;
    std::function<void()> on_exit_;
    std::string name_;  // argv[0], for messages
    mutable std::mutex mutex_;
    std::condition_variable reader_ended_;
    bool reader_done_ = false;
    int pid_ = -1;
    int stdin_fd_ = -1;
    int wake_fd_ = -1;  // eventfd that ends the reader without its pipes' end
    std::thread reader_;
    std::string stderr_tail_;
};

}  // namespace tarvo::testing
