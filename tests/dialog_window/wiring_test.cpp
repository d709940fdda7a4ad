// The root view's side of the camera dialog: what it gives a new dialog,
// and how it stores what the dialog saves. Add mode scans, so these run in
// the same private network as the window tests.
#include <gtest/gtest.h>

#include <filesystem>

#include <QSignalSpy>

#include "app_fixture.h"
#include "support/private_network.h"
#include "ui_support.h"

using namespace tarvo_test;
using app::Page;
using dialog::DialogEvent;

namespace {

// Drives app::Tarvo without a window: a test opens the dialog, emits its event by hand, then reads
// back the store, the page and dialog_view(). Every test that runs starts from the same three
// cameras and one dashboard.
class DialogWiring : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        // The skip returns from SetUp before tarvo is created, and gtest then doesn't run the test
        // body, so no test dereferences a null tarvo.
        if (!tarvo::testing::only_loopback_network(&why)) GTEST_SKIP() << why << "; run through scripts/test";
        qt_app();
        store::Store s;
        // c1 and c3 share a host, which lets the known() check tell a list with one entry per
        // camera from one with duplicates removed.
        s.cameras = {camera("c1", "Portão", "10.0.0.7"), camera("c2", "Sala", "10.0.0.8"),
                     camera("c3", "Fundos", "10.0.0.7")};
        s.dashboards = {dashboard("d1", "Casa")};
        store::Store loaded = saved_and_loaded(s);
        // Only c2 gets a vault entry; the case expecting an empty password for c1 depends on that.
        loaded.vault["c2"] = "pw2";
        tarvo = std::make_unique<app::Tarvo>(std::move(loaded));
    }

    // Asks for the current dialog on each call, because opening and closing change it; null while
    // none is open.
    dialog::AddCamera* dialog() { return tarvo->dialog_view(); }
    // Needs an open dialog, since the pointer is dereferenced unchecked. The tests look at the
    // results right after the emit, so they count on the event being handled before it returns.
    void emit_event(const DialogEvent& e) { emit dialog()->dialog_event(e); }
    std::vector<std::string> ids() {
        std::vector<std::string> out;
        for (const auto& c : tarvo->store.cameras) out.push_back(c.id);
        return out;
    }

    // Declared before tarvo, so it is destroyed after it and the temporary home outlives the app
    // that uses it.
    TempHome home;
    std::unique_ptr<app::Tarvo> tarvo;
};

TEST_F(DialogWiring, TheDialogGetsTheCameraItsPasswordAndEveryStoredHost) {
    struct Case {
        const char* id;
        std::optional<std::string> editing;
        QString password;
    };
    const Case cases[] = {
        {"", std::nullopt, ""},    // add mode
        {"c2", "c2", "pw2"},       // edit mode with the vault's password
        {"c1", "c1", ""},          // no vault entry: empty password
        {"gone", std::nullopt, ""},  // unknown id: add mode, empty password
    };
    for (const Case& c : cases) {
        tarvo->open_dialog(c.id);
        ASSERT_NE(dialog(), nullptr) << c.id;
        EXPECT_EQ(dialog()->editing() ? std::optional(dialog()->editing()->id) : std::nullopt, c.editing) << c.id;
        EXPECT_EQ(dialog()->password()->text(), c.password) << c.id;
        EXPECT_EQ(dialog()->known(), (std::vector<std::string>{"10.0.0.7", "10.0.0.8", "10.0.0.7"})) << c.id;
        // Scanning is expected exactly when no camera is being edited: true for "" and "gone",
        // false for "c1" and "c2".
        EXPECT_EQ(dialog()->scanning(), !c.editing) << c.id;
        tarvo->close_dialog();
        EXPECT_EQ(dialog(), nullptr);
    }
}

TEST_F(DialogWiring, OpeningAgainReplacesTheDialogAndOnlyItsEventsCount) {
    tarvo->open_dialog("c1");
    // A QPointer turns null when its object is deleted, so the replaced dialog can be checked
    // without touching freed memory.
    QPointer<dialog::AddCamera> first = dialog();
    tarvo->open_dialog("c2");
    ASSERT_NE(dialog(), first.data());
    // If the replaced dialog is still alive, its finished save must be ignored: handling it would
    // append "x" and close the new dialog.
    if (first) emit first->dialog_event(DialogEvent::saved({{camera("x", "X"), "p"}}, true));
    EXPECT_EQ(ids(), (std::vector<std::string>{"c1", "c2", "c3"}));
    EXPECT_NE(dialog(), nullptr);
    EXPECT_TRUE(wait_for([&] { return first.isNull(); }));  // released
}

TEST_F(DialogWiring, SavedCamerasReplaceTheirNamesakesOrAreAppended) {
    tarvo->go(Page::dashboards());
    tarvo->open_dialog("c2");
    // Same id with a new name and host: the match is by id, so the camera keeps index 1.
    store::Camera edited = camera("c2", "Sala nova", "10.0.0.9");
    emit_event(DialogEvent::saved({{edited, "new"}}, false));
    EXPECT_EQ(ids(), (std::vector<std::string>{"c1", "c2", "c3"}));  // in place
    EXPECT_EQ(tarvo->store.cameras[1], edited);
    EXPECT_EQ(tarvo->store.password("c2"), "new");
    // Not done: the dialog stays open and the page does not change.
    EXPECT_NE(dialog(), nullptr);
    EXPECT_EQ(tarvo->page, Page::dashboards());

    emit_event(DialogEvent::saved({{camera("n1", "A"), ""}, {camera("n2", "B"), "pb"}}, true));
    EXPECT_EQ(ids(), (std::vector<std::string>{"c1", "c2", "c3", "n1", "n2"}));
    EXPECT_EQ(tarvo->store.vault.count("n1"), 1u);  // an empty password is stored too
    EXPECT_EQ(tarvo->store.password("n2"), "pb");
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(tarvo->page, Page::cameras());

    // Written at once.
    store::Store reread = store::Store::load(std::make_shared<NoKeychain>());
    EXPECT_EQ(reread.cameras, tarvo->store.cameras);
}

TEST_F(DialogWiring, AnEmptyDoneSaveStillWritesAndClosesOntoTheCameras) {
    tarvo->go(Page::dashboards());
    tarvo->open_dialog("");
    const auto config = std::filesystem::path(home.data_dir()) / "config.json";
    // With the file gone beforehand, finding it after the event proves that a save with no cameras
    // wrote it.
    std::filesystem::remove(config);
    emit_event(DialogEvent::saved({}, true));
    EXPECT_TRUE(std::filesystem::exists(config));
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(tarvo->page, Page::cameras());
    EXPECT_EQ(ids(), (std::vector<std::string>{"c1", "c2", "c3"}));
}

TEST_F(DialogWiring, CloseAndBackStoreNothing) {
    tarvo->open_dialog("c1");
    emit_event(DialogEvent::close());
    EXPECT_EQ(dialog(), nullptr);

    // Back closes the dialog first, and only it.
    tarvo->go(Page::dashboard("d1"));
    // With both a tile menu and a dialog open, the first back() must leave the menu set and the
    // second must clear it.
    tarvo->tile_menu = std::pair{std::string("t1"), QPointF(10, 10)};
    tarvo->open_dialog("c1");
    tarvo->back();
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_TRUE(tarvo->tile_menu.has_value());
    tarvo->back();
    EXPECT_FALSE(tarvo->tile_menu.has_value());
    EXPECT_EQ(ids(), (std::vector<std::string>{"c1", "c2", "c3"}));
}

}  // namespace
