// Qt's own messages reach standard error through the program's logger:
// under a "qt" target, escaped, bounded, and filtered by the directives.
#include "platform/qt_log/qt_messages.h"

#include <cstdlib>
#include <string>

#include <QLoggingCategory>
#include <QString>
#include <gtest/gtest.h>

#include "platform/log.h"
#include "platform/log_text.h"

namespace {

Q_LOGGING_CATEGORY(xcb, "qt.qpa.xcb")

TEST(QtMessages, EachCategoryHasItsTarget) {
    const std::pair<const char*, const char*> cases[] = {
        {"default", "qt"},
        {"", "qt"},
        {"qt", "qt"},
        {"qt.qpa.xcb", "qt::qpa::xcb"},
        {"qt.qml.binding", "qt::qml::binding"},
        {"qml", "qt::qml"},
        {"js", "qt::js"},
        {"kf.windowsystem", "qt::kf::windowsystem"},
        {"odd name!", "qt::odd_name_"},
    };
    for (const auto& [category, target] : cases) EXPECT_EQ(tarvo::log::qt_target(category), target) << category;
}

// What the logger wrote for the messages that `send` gives Qt.
template <typename Send>
std::string logged(Send send) {
    testing::internal::CaptureStderr();
    send();
    return testing::internal::GetCapturedStderr();
}

// The lines without their time stamps.
std::string without_times(const std::string& out) {
    std::string lines;
    for (std::size_t at = 0; at < out.size();) {
        const std::size_t end = out.find('\n', at);
        const std::string line = out.substr(at, end - at);
        lines += line.substr(line.find(' ') + 1) + "\n";
        at = end == std::string::npos ? out.size() : end + 1;
    }
    return lines;
}

TEST(QtMessages, GoThroughTheLogger) {
    tarvo::log::send_qt_messages_to_log();
    ::unsetenv("TARVO_LOG");
    ::setenv("TARVO_LOG_STYLE", "never", 1);
    tarvo::log::init();

    // By default Qt's warnings and errors show, its debug and info lines
    // do not; text is escaped as the program's own.
    const QString hostile =
        QString::fromUtf8("RTSP/1.0 200 \xe2\x80\xae" "KO\nerror tarvo::store: forjada\xe2\x80\xa8");
    EXPECT_EQ(without_times(logged([&] {
                  qCWarning(xcb).noquote() << hostile;
                  qWarning("QQuickItem: %s", "aviso");
                  qCritical("falha");
                  qCDebug(xcb, "depuração");
                  qInfo("informação");
              })),
              "warning qt::qpa::xcb: RTSP/1.0 200 \\u202eKO\\nerror tarvo::store: forjada\\u2028\n"
              "warning qt: QQuickItem: aviso\n"
              "error qt: falha\n");

    // A long message is cut.
    const std::string long_text = logged([] { qWarning() << QString(1 << 20, QLatin1Char('q')); });
    EXPECT_LT(long_text.size(), tarvo::log::kMaxMessageBytes + 100);
    EXPECT_TRUE(long_text.ends_with(" bytes omitidos)\n")) << long_text.substr(0, 100);

    // The directives choose per category.
    tarvo::log::init("tarvo=info,qt=warn,qt::qpa=off,qt::qml=debug", "never");
    EXPECT_EQ(without_times(logged([] {
                  qCWarning(xcb, "escondido");
                  QMessageLogger(nullptr, 0, nullptr, "qml").debug("console.log");
                  qWarning("visível");
              })),
              "debug qt::qml: console.log\n"
              "warning qt: visível\n");
    tarvo::log::init("tarvo=info", "never");
    EXPECT_EQ(logged([] { qCritical("fora do filtro"); }), "");

    ::unsetenv("TARVO_LOG_STYLE");
    tarvo::log::init("tarvo=info", "");
}

}  // namespace
