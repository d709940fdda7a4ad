// An X server (Xvfb) of the test process's own, for UI tests run in
// parallel: each process gets its own screen and keyboard focus, and no
// test depends on a shared display that is busy with others.
#pragma once

#include <string>

namespace tarvo::testing {

// Starts Xvfb once for this process and points DISPLAY at it; it stops when
// the process ends. Without Xvfb on the machine, DISPLAY stays as it is.
void use_private_x_server();

// For failure messages: whether the X server started above still runs (or
// how it ended) and the last lines it wrote on standard error.
std::string private_x_server_report();

}  // namespace tarvo::testing
