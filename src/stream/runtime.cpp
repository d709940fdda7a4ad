#include "stream/runtime.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <latch>
#include <thread>

namespace stream {

Runtime::Runtime() : context_(kWorkers), work_(context_.get_executor()) {
    // The runtime is handed out only once every worker carries its name.
    std::latch named(kWorkers);
    for (int i = 0; i < kWorkers; ++i) {
        std::thread([this, &named] {
            pthread_setname_np(pthread_self(), kThreadName);
            named.count_down();
            for (;;) {
                try {
                    context_.run();
                    return;
                } catch (const std::exception& e) {
                    // Task bodies catch their own exceptions; anything here is
                    // a completion handler's, and the worker must go on.
                    std::fprintf(stderr, "tarvo-net: unhandled exception: %s\n", e.what());
                } catch (...) {
                    std::fprintf(stderr, "tarvo-net: unhandled exception\n");
                }
            }
        }).detach();
    }
    named.wait();
}

Runtime& runtime() {
    // Deliberately leaked: worker threads may still run while static
    // objects are destroyed at exit.
    static Runtime* instance = [] {
        try {
            return new Runtime();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "fatal: cannot start the network runtime: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "fatal: cannot start the network runtime\n");
        }
        std::abort();
    }();
    return *instance;
}

}  // namespace stream
