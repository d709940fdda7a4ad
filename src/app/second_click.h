// Tells a press that is the second click of a double click apart from a
// press of its own: after a click that acted (a removal, the opening of the
// camera dialog), presses are held for the platform's double-click interval,
// so the second click of that double click does not act on whatever now lies
// under the pointer.
//
//   SecondClick last;
//   if (!last.held()) { last.start(); act(); }
#pragma once

#include <QElapsedTimer>

namespace app {

class SecondClick {
public:
    // A click acted now: presses are held from here.
    void start() { since_.start(); }
    // Less than the platform's double-click interval has passed since the
    // last start(); false before the first.
    bool held() const;

private:
    QElapsedTimer since_;
};

}  // namespace app
