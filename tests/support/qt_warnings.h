// Makes every warning or error that Qt prints fail the running test,
// whatever its category: the QML engine's (binding errors, type errors in
// scripts, console.warn and console.error, load errors, binding loops,
// layouts), Qt's own (qt.* categories, plain qWarning from Qt's classes:
// a focus it refuses to move, a scene graph or font problem), fatal ones
// included. Window tests call it once, before they make their application;
// the message is still printed as before.
//
//   tarvo::testing::fail_on_qt_warnings();
//
// A warning a test cannot avoid, because it comes from outside the program
// (the X server, a system library), is allowed by its exact text in the
// list in qt_warnings.cpp, with the reason beside it.
#pragma once

namespace tarvo::testing {

void fail_on_qt_warnings();

}  // namespace tarvo::testing
