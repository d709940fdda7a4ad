// The dialog's operations where they need no network: a form error (no
// host, a password showing in the custom URL) stops the test, the save and
// the import before anything starts, a single save
// reports the form's camera at once, and a network job that ends without a
// result is logged and shown as a failure.
#include "dialog/add_camera.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include "platform/log.h"
#include "store/temp_home.h"

using dialog::AddCamera;
using dialog::DialogEvent;
using dialog::Status;
using testing_support::LogCapture;

namespace {

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "test_dialog";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* a = new QCoreApplication(argc, argv);
    return *a;
}

// Test, save and import each on a dialog `fill` fills: each stops on the
// form's error `status` before anything starts, so the dialog is not busy
// and reports nothing.
void expect_each_operation_stops_at_the_form(const std::function<void(AddCamera&)>& fill, const Status& status) {
    struct Case {
        const char* what;
        void (AddCamera::*op)();
    };
    for (Case c : {Case{"test", &AddCamera::test}, Case{"save", &AddCamera::save},
                   Case{"import", &AddCamera::import_channels}}) {
        AddCamera d(std::nullopt, std::nullopt, {});
        fill(d);
        QSignalSpy events(&d, &AddCamera::dialog_event);
        (d.*c.op)();
        EXPECT_EQ(d.status(), status) << c.what;
        EXPECT_FALSE(d.busy()) << c.what;
        EXPECT_EQ(events.count(), 0) << c.what;
    }
}

TEST(DialogOperations, AFormWithoutHostStartsNothing) {
    expect_each_operation_stops_at_the_form([](AddCamera& d) { AddCamera::set(*d.host(), "   "); },
                                            Status{false, "Informe o IP da câmera"});
}

// Test, save and import all read the form: a custom URL holding a password
// typed with an unescaped "/" is refused by each before anything starts, so
// no part of the password reaches the status line, a log or the
// configuration.
TEST(DialogOperations, ACustomUrlShowingAPasswordStartsNothing) {
    tarvo::log::init("tarvo=debug", "never");
    LogCapture stream_log(tarvo::log::stream());
    LogCapture dialog_log(*tarvo::log::logger("tarvo::dialog"));
    expect_each_operation_stops_at_the_form(
        [](AddCamera& d) {
            AddCamera::set(*d.host(), "10.0.0.1");
            AddCamera::set(*d.custom_url(), "rtsp://admin:s3/cret@10.0.0.1/live");
        },
        Status{false, "URL RTSP inválida: uma \"/\" na senha se escreve %2F"});
    EXPECT_EQ(stream_log.text() + dialog_log.text(), "");

    AddCamera d(std::nullopt, std::nullopt, {});
    AddCamera::set(*d.host(), "10.0.0.1");
    AddCamera::set(*d.custom_url(), "rtsp://h/live@x");
    QSignalSpy events(&d, &AddCamera::dialog_event);
    d.save();
    ASSERT_EQ(events.count(), 1);
    const auto e = events[0].at(0).value<DialogEvent>();
    ASSERT_EQ(e.cameras.size(), 1u);
    EXPECT_EQ(e.cameras[0].first.custom_url, "rtsp://h/live@x");
}

TEST(DialogOperations, ASingleSaveReportsTheFormAtOnce) {
    store::Camera cam{"c1", "Portão", "10.0.0.7", 554, 80, "op", 2, std::nullopt};
    AddCamera d(cam, std::string(" pw "), {"10.0.0.7"});
    AddCamera::set(*d.name(), "Garagem");
    QSignalSpy events(&d, &AddCamera::dialog_event);
    d.save();
    ASSERT_EQ(events.count(), 1);
    const auto e = events[0].at(0).value<DialogEvent>();
    EXPECT_EQ(e.kind, DialogEvent::Kind::Saved);
    EXPECT_TRUE(e.done);
    ASSERT_EQ(e.cameras.size(), 1u);
    cam.name = "Garagem";
    EXPECT_EQ(e.cameras[0].first, cam);
    EXPECT_EQ(e.cameras[0].second, " pw ");
    EXPECT_FALSE(d.busy());
    EXPECT_FALSE(d.status());
}

// Every property QML reads announces its own change, and only when its
// value changed.
TEST(DialogOperations, EachPropertyAnnouncesOnlyItsOwnChanges) {
    AddCamera d(std::nullopt, std::nullopt, {});
    d.add_found({"10.0.0.3", "Intelbras", "NVD 3", "NVR", "Intelbras", 80});
    d.add_found({"10.0.0.4", "Intelbras", "VIP 4", "IPC", "Intelbras", 80});
    using Spy = std::unique_ptr<QSignalSpy>;
    std::pair<const char*, Spy> spies[] = {
        {"selectedCount", std::make_unique<QSignalSpy>(&d, &AddCamera::selectedCountChanged)},
        {"statusShown", std::make_unique<QSignalSpy>(&d, &AddCamera::statusShownChanged)},
        {"statusOk", std::make_unique<QSignalSpy>(&d, &AddCamera::statusOkChanged)},
        {"statusText", std::make_unique<QSignalSpy>(&d, &AddCamera::statusTextChanged)},
        {"scanning", std::make_unique<QSignalSpy>(&d, &AddCamera::scanningChanged)},
        {"busy", std::make_unique<QSignalSpy>(&d, &AddCamera::busyChanged)},
        {"advanced", std::make_unique<QSignalSpy>(&d, &AddCamera::advancedChanged)},
        {"importVisible", std::make_unique<QSignalSpy>(&d, &AddCamera::importVisibleChanged)},
    };
    auto fired = [&] {
        std::string out;
        for (const auto& [name, spy] : spies) {
            if (spy->count() > 0) out += std::string(out.empty() ? "" : " ") + name + "x" + std::to_string(spy->count());
            spy->clear();
        }
        return out;
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* fired;
    };
    const Step steps[] = {
        {"typing a host that is no recorder", [&] { AddCamera::set(*d.host(), "10.0.0.9"); }, ""},
        {"typing a recorder's host", [&] { AddCamera::set(*d.host(), "10.0.0.3"); }, "importVisiblex1"},
        {"the advanced section", [&] { d.toggle_advanced(); }, "advancedx1"},
        {"a form error", [&] { AddCamera::set(*d.host(), ""); d.test(); },
         "statusShownx1 statusTextx1 importVisiblex1"},
        {"the same error again", [&] { d.save(); }, ""},
        {"a tick clears the line", [&] { d.select("10.0.0.4"); },
         "selectedCountx1 statusShownx1 statusTextx1"},
        {"a second tick", [&] { d.select("10.0.0.3"); }, "selectedCountx1"},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(fired(), s.fired) << s.what;
    }
}

boost::asio::awaitable<int> broken() {
    throw std::runtime_error("boom");
    co_return 0;
}

TEST(DialogOperations, AJobThatEndsWithoutResultIsLoggedAndShownAsAFailure) {
    app();
    tarvo::log::init("tarvo=info", "never");
    LogCapture log(*tarvo::log::logger("tarvo::dialog"));
    AddCamera d(std::nullopt, std::nullopt, {});
    bool delivered = false;
    d.run_job(broken(), [&](int) { delivered = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.status().has_value(); }));
    EXPECT_EQ(d.status(), (Status{false, "A tarefa de rede terminou sem resultado"}));
    EXPECT_FALSE(d.busy());
    EXPECT_FALSE(delivered);
    EXPECT_NE(log.text().find("error tarvo::dialog: tarefa de rede: task panicked: boom"), std::string::npos)
        << log.text();
}

}  // namespace
