// Makes every warning or error that the QML engine prints fail the running
// test: binding errors, type errors in scripts, console.warn and
// console.error, load errors and the warnings QML types give about
// themselves (binding loops, layouts). Window tests call it once, before they
// make their first engine; the message is still printed as before.
//
//   tarvo::testing::fail_on_qml_warnings();
#pragma once

namespace tarvo::testing {

void fail_on_qml_warnings();

}  // namespace tarvo::testing
