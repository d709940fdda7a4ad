#include "support/qml_warnings.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <gtest/gtest.h>

namespace tarvo::testing {

namespace {

QtMessageHandler previous = nullptr;

// The engine prints its own errors with the QML file's URL as the source
// (file:line: text), and what scripts print under the categories "qml"
// and "js"; its loader and type system log under "qt.qml.*".
bool from_qml(const QMessageLogContext& context, const QString& text) {
    const QByteArray category = context.category ? QByteArray(context.category) : QByteArray();
    const QByteArray file = context.file ? QByteArray(context.file) : QByteArray();
    return category == "qml" || category == "js" || category.startsWith("qt.qml") || file.endsWith(".qml") ||
           text.contains(QLatin1String(".qml:"));
}

void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtDebugMsg && type != QtInfoMsg && from_qml(context, text))
        ADD_FAILURE() << "the QML engine printed: " << text.toStdString();
    if (previous) previous(type, context, text);
}

}  // namespace

void fail_on_qml_warnings() {
    static const bool installed = [] {
        previous = qInstallMessageHandler(handle);
        return true;
    }();
    (void)installed;
}

}  // namespace tarvo::testing
