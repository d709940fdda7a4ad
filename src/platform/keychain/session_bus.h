// The session bus the Secret Service is reached through, checked once at
// start-up with a bound. Qt's accessibility bridge connects to the same bus
// on the UI thread and waits for good on one that takes the connection and
// never answers (D-Bus auto-launch through X hanging), so the program checks
// the bus before it makes the application:
//
//   auto bus = tarvo::keychain::session_bus_answers(tarvo::keychain::kBusDeadline);
//   if (!bus) tarvo::keychain::give_up_session_bus();   // before other threads start
#pragma once

#include <chrono>

#include "platform/result.h"

namespace tarvo::keychain {

// How long start-up waits for the session bus.
inline constexpr std::chrono::seconds kBusDeadline{3};

// Connects to the session bus (as libsecret does, auto-launching it when no
// address is set) on a thread of its own and waits at most `deadline` for the
// connection. The connection made is kept for the run. A bus that has not
// answered in time gives "o barramento de sessão não respondeu em N s"; the
// thread is left behind.
Result<void> session_bus_answers(std::chrono::milliseconds deadline);

// Points DBUS_SESSION_BUS_ADDRESS at no bus, so that every later connection
// to the session bus in this process fails at once instead of waiting. Call
// it while no other thread of the process uses the environment.
void give_up_session_bus();

}  // namespace tarvo::keychain
