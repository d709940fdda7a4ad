#include "support/qt_warnings.h"

#include <array>

#include <QString>
#include <QtGlobal>
#include <gtest/gtest.h>

namespace tarvo::testing {

namespace {

// Warnings allowed by their exact text, each with why it cannot be avoided
// (none so far: add one with the array's size).
struct Allowed {
    const char* text;
    const char* reason;
};
constexpr std::array<Allowed, 0> kAllowed{};

bool allowed(const QString& text) {
    for (const Allowed& a : kAllowed)
        if (text == QString::fromUtf8(a.text)) return true;
    return false;
}

QtMessageHandler previous = nullptr;

void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtDebugMsg && type != QtInfoMsg && !allowed(text)) {
        const char* category = context.category ? context.category : "default";
        ADD_FAILURE() << "Qt printed " << (type == QtWarningMsg ? "a warning" : "an error") << " (" << category
                      << "): " << text.toStdString();
    }
    if (previous) previous(type, context, text);
}

}  // namespace

void fail_on_qt_warnings() {
    static const bool installed = [] {
        previous = qInstallMessageHandler(handle);
        return true;
    }();
    (void)installed;
}

}  // namespace tarvo::testing
