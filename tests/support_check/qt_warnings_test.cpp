// Checks the guard that turns Qt's warnings into window-test failures: a
// warning of Qt's default category, of a category of its own and of the QML
// engine each fail the running test; debug and info lines do not. The
// failures are caught here, so the guard is shown to work without failing
// this suite.
#include "support/qt_warnings.h"

#include <functional>
#include <string>

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQml/qqml.h>
#include <QUrl>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

Q_LOGGING_CATEGORY(guard_check, "tarvo.guard.check")

// The QML engine warns while it evaluates a binding that reads a name no
// scope has. The object's type is registered here, so no QML module of the
// system is needed; a local file's URL keeps the compilation synchronous.
void evaluate_a_broken_binding() {
    static const int registered = qmlRegisterType<QObject>("GuardCheck", 1, 0, "Plain");
    (void)registered;
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import GuardCheck\nPlain { property int n: no_such_name.size }\n",
                      QUrl::fromLocalFile(QDir::temp().filePath("guard.qml")));
    delete component.create();
}

TEST(QtWarnings, EveryWarningFailsTheRunningTest) {
    int argc = 1;
    char name[] = "qt_warnings_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    tarvo::testing::fail_on_qt_warnings();

    struct Case {
        const char* label;
        std::function<void()> print;
        const char* failure;  // a part of the failure's text
    };
    const Case cases[] = {
        {"qWarning without a category", [] { qWarning("aviso sem categoria"); },
         "Qt printed a warning (default): aviso sem categoria"},
        {"qCritical without a category", [] { qCritical("erro sem categoria"); },
         "Qt printed an error (default): erro sem categoria"},
        {"a category of its own", [] { qCWarning(guard_check, "aviso com categoria"); },
         "Qt printed a warning (tarvo.guard.check): aviso com categoria"},
        {"the QML engine", evaluate_a_broken_binding, "ReferenceError: no_such_name is not defined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_NONFATAL_FAILURE(c.print(), c.failure);
    }

    // Lines below warning level are no fault.
    qDebug("depuração");
    qInfo("informação");
    qCInfo(guard_check, "informação com categoria");
}

}  // namespace
