// A private HOME per test and ready-made configurations for the root view.
#pragma once

#include <memory>
#include <string>

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include "app/tarvo.h"
#include "platform/keychain/keychain.h"
#include "store/store.h"
#include "store/temp_home.h"

namespace tarvo::testing {
class RtspServer;
}

namespace tarvo_test {

// Points HOME (and so the data and cache folders) at a fresh folder for
// the test's life.
class TempHome : public testing_support::TempHome {
public:
    std::string data_dir() const { return data().string(); }
    std::string thumbs_dir() const { return (cache() / "thumbs").string(); }
};

// A keychain that holds nothing and accepts everything, so tests never reach
// the desktop's Secret Service.
class NoKeychain : public tarvo::keychain::Keychain {
public:
    tarvo::keychain::ReadResult read(std::string_view, std::string_view) override {
        return {{tarvo::keychain::kItemNotFound, "not found"}, {}};
    }
    tarvo::keychain::Status write(std::string_view, std::string_view, std::string_view) override { return {}; }
    tarvo::keychain::Status remove(std::string_view, std::string_view) override { return {}; }
};

// A camera at `host`. Unless the host is 127.0.0.1, its stream address is a
// local port where nothing listens, whatever the host says.
store::Camera camera(std::string id, std::string name, std::string host = "192.168.0.10",
                     std::uint32_t channel = 1);
store::Dashboard dashboard(std::string id, std::string name);
store::Tile tile(std::string id, std::string camera_id, store::Rect r);
// A camera whose stream is the server's, on channel `channel`.
store::Camera served(const tarvo::testing::RtspServer& server, std::string id, std::string name,
                     std::uint32_t channel);

// Writes `s` as the configuration file and loads it back the way the program
// does (with a keychain that holds nothing).
store::Store saved_and_loaded(store::Store s);

// The program's window over a root view built on `s`. Its debounced saves
// stay pending until flush_save (or the window's close) writes them.
class RootWindow : public ::testing::Test {
protected:
    void open(store::Store s);
    void TearDown() override;

    QQuickItem* item(const QString& name);
    bool shown(const QString& name);
    void click(const QString& name);

    // The objectName of the item with the keyboard focus.
    QString focused();
    // Whether the control `name` has the focus and shows its focus ring
    // (the focus came from the keyboard).
    bool ringed(const QString& name);
    // A key click sent straight to the window.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Tab (Shift+Tab backwards) typed on the keyboard, as X reports it;
    // false when the focus does not move.
    bool tab(bool forward = true);
    // Presses Tab (Shift+Tab backwards) until `name` has the focus, at most
    // 40 times.
    bool tab_to(const QString& name, bool forward = true);
    // Types the key `keysym` (tarvo_test::xk) as X reports it and waits for
    // `name` to have the focus with its ring.
    bool key_to(unsigned keysym, const QString& name);
    // The Tab stops from the one with the focus on, `n` of them, forwards
    // or backwards.
    QStringList tab_stops(int n, bool forward = true);

    TempHome home;
    std::unique_ptr<app::Tarvo> tarvo;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow* window = nullptr;
};

}  // namespace tarvo_test
