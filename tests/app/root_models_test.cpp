// What QML reads from the root view: list models changed row by row (Qt's
// model tester watching every change) and properties that announce only
// their own changes; in the window, delegates and live pictures that stay
// through other rows' changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QQmlProperty>
#include <QSignalSpy>
#include <QTest>

#include "app/tarvo.h"
#include "app_fixture.h"
#include "ui_support.h"
#include "video/video_view.h"

using namespace tarvo_test;
using app::Page;
using app::Tarvo;

namespace {

store::Store sample() {
    store::Store s;
    s.cameras = {camera("c1", "Portão"), camera("c2", "Garagem")};
    store::Dashboard casa = dashboard("d1", "Casa");
    casa.tiles = {tile("t1", "c1", {0, 0, 4, 4}), tile("t2", "c2", {4, 0, 4, 4})};
    s.dashboards = {casa, dashboard("d2", "Loja")};
    s.recents = {"c1", "d1"};
    return s;
}

// Counts rows inserted, removed and moved, changes and resets of a model.
struct ModelSpy {
    explicit ModelSpy(QAbstractItemModel* m)
        : inserted(m, &QAbstractItemModel::rowsInserted), removed(m, &QAbstractItemModel::rowsRemoved),
          moved(m, &QAbstractItemModel::rowsMoved), changed(m, &QAbstractItemModel::dataChanged),
          reset(m, &QAbstractItemModel::modelReset) {}
    QSignalSpy inserted, removed, moved, changed, reset;
    // inserted/removed/moved/changed signal counts, as "i r m c".
    std::string counts() const {
        return std::to_string(inserted.count()) + " " + std::to_string(removed.count()) + " " +
               std::to_string(moved.count()) + " " + std::to_string(changed.count());
    }
};

class RootModels : public ::testing::Test {
protected:
    void SetUp() override {
        qt_app();
        tarvo = std::make_unique<Tarvo>(sample());
        for (QAbstractItemModel* m : models())
            testers.push_back(std::make_unique<QAbstractItemModelTester>(
                m, QAbstractItemModelTester::FailureReportingMode::Fatal));
    }
    std::vector<QAbstractItemModel*> models() const {
        return {tarvo->cameras_model(),     tarvo->recents_model(),           tarvo->dashboards_model(),
                tarvo->favorite_dashboards_model(), tarvo->wall_tiles_model(), tarvo->picker_rows_model()};
    }
    QString at(QAbstractItemModel* m, int row, const char* role) {
        const int r = m->roleNames().key(role, -1);
        return m->data(m->index(row, 0), r).toString();
    }

    TempHome home;
    std::unique_ptr<Tarvo> tarvo;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
};

TEST_F(RootModels, EachChangeReachesOnlyTheRowsItConcerns) {
    struct Case {
        const char* what;
        std::function<void(Tarvo&)> change;
        // inserted removed moved changed, per model: cameras, recents, all dashboards, favourites, wall tiles, picker
        std::vector<std::string> counts;
    };
    const std::vector<Case> cases = {
        {"nothing", [](Tarvo&) {}, {"0 0 0 0", "0 0 0 0", "0 0 0 0", "0 0 0 0", "0 0 0 0", "0 0 0 0"}},
        {"a camera added",
         [](Tarvo& t) { t.store.cameras.push_back(camera("c3", "Quintal")); },
         {"1 0 0 0", "0 0 0 0", "0 0 0 0", "0 0 0 0", "0 0 0 0", "0 0 0 0"}},
        {"a camera renamed",  // its card and its recent row (the miniature's tile: below)
         [](Tarvo& t) { t.store.cameras[0].name = "Portão novo"; },
         {"0 0 0 1", "0 0 0 1", "0 0 0 0", "0 0 0 0", "0 0 0 0", "0 0 0 0"}},
        {"a favourite",
         [](Tarvo& t) { t.store.dashboards[1].favorite = true; },
         {"0 0 0 0", "0 0 0 0", "0 0 0 1", "1 0 0 0", "0 0 0 0", "0 0 0 0"}},
        {"a dashboard opened",  // its recent row moves up and is lit; its wall and picker fill
         [](Tarvo& t) { t.go(Page::dashboard("d1")); },
         {"0 0 0 0", "0 0 1 1", "0 0 0 0", "0 0 0 0", "1 0 0 0", "1 0 0 0"}},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<ModelSpy>> spies;
        for (QAbstractItemModel* m : models()) spies.push_back(std::make_unique<ModelSpy>(m));
        c.change(*tarvo);
        tarvo->redraw();
        for (std::size_t i = 0; i < spies.size(); ++i) {
            EXPECT_EQ(spies[i]->counts(), c.counts[i]) << c.what << ", model " << i;
            EXPECT_EQ(spies[i]->reset.count(), 0) << c.what << ", model " << i;
        }
    }
    EXPECT_EQ(at(tarvo->cameras_model(), 2, "name"), "Quintal");
    EXPECT_EQ(at(tarvo->recents_model(), 0, "recentId"), "d1");
    EXPECT_EQ(at(tarvo->favorite_dashboards_model(), 0, "dashId"), "d2");
    EXPECT_EQ(at(tarvo->picker_rows_model(), 2, "cameraId"), "c3");

    // On the wall: a tile moved and another given a quality change those two
    // rows only; a tile added comes in as one row.
    ModelSpy tiles(tarvo->wall_tiles_model());
    tarvo->store.dashboards[0].tiles[0].rect = {0, 4, 4, 4};
    tarvo->store.dashboards[0].tiles[1].quality = store::Quality::Main;
    tarvo->store.dashboards[0].tiles.push_back(tile("t3", "c3", {8, 0, 4, 4}));
    tarvo->redraw();
    EXPECT_EQ(tiles.counts(), "1 0 0 2");
}

// The miniature of a dashboard card: its tiles' rows.
app::MiniTiles* miniature(Tarvo& t, int card) {
    return t.dashboards_model()->rows().at(static_cast<std::size_t>(card)).tiles;
}

TEST_F(RootModels, ARedrawForOneCameraReachesOnlyTheMiniatureRowsThatShowIt) {
    // Three dashboards: c1 in two tiles of d1 and one of d3, c2 in d1 and d2.
    tarvo->store.cameras.push_back(camera("c3", "Quintal"));
    tarvo->store.dashboards[1].tiles = {tile("t3", "c2", {0, 0, 6, 6}), tile("t4", "c3", {6, 0, 6, 6})};
    store::Dashboard fundos = dashboard("d3", "Fundos");
    fundos.tiles = {tile("t5", "c3", {0, 0, 4, 4}), tile("t6", "c1", {4, 0, 4, 4})};
    tarvo->store.dashboards.push_back(fundos);
    tarvo->store.dashboards[0].tiles.push_back(tile("t7", "c1", {8, 0, 4, 4}));
    tarvo->store.dashboards[0].favorite = true;
    tarvo->redraw();
    ASSERT_EQ(tarvo->dashboards_model()->rowCount(), 3);
    // Both cards of a favourite draw the one miniature.
    EXPECT_EQ(tarvo->favorite_dashboards_model()->rows().at(0).tiles, miniature(*tarvo, 0));

    // A new thumbnail changes no row: the miniatures hear of it from the
    // registry of pictures.
    const std::filesystem::path picture = std::filesystem::path(home.data_dir()) / "c2-new.jpg";
    struct Case {
        const char* what;
        std::function<void(Tarvo&)> change;
        // Rows changed in the miniatures of d1, d2, d3, and the roles changed.
        std::vector<int> rows;
        QList<int> roles;
    };
    const int label = app::MiniTile::LabelRole, camera = app::MiniTile::CameraIdRole;
    const std::vector<Case> cases = {
        {"c1 renamed", [](Tarvo& t) { t.store.cameras[0].name = "Entrada"; t.redraw(); }, {2, 0, 1}, {label}},
        {"a thumbnail of c2", [&](Tarvo& t) { t.thumbs["c2"] = picture; t.redraw(); }, {0, 0, 0}, {}},
        {"the same state drawn again", [](Tarvo& t) { t.redraw(); }, {0, 0, 0}, {}},
        {"c3 removed", [](Tarvo& t) { t.store.cameras.pop_back(); t.redraw(); }, {0, 1, 1}, {label}},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<ModelSpy>> minis, cards;
        for (int i = 0; i < 3; ++i) minis.push_back(std::make_unique<ModelSpy>(miniature(*tarvo, i)));
        for (QAbstractItemModel* m : {tarvo->dashboards_model(), tarvo->favorite_dashboards_model()})
            cards.push_back(std::make_unique<ModelSpy>(m));
        c.change(*tarvo);
        for (int i = 0; i < 3; ++i) {
            const ModelSpy& spy = *minis[static_cast<std::size_t>(i)];
            EXPECT_EQ(spy.counts(), "0 0 0 " + std::to_string(c.rows[static_cast<std::size_t>(i)]))
                << c.what << ", dashboard " << i;
            for (const QList<QVariant>& signal : spy.changed)
                EXPECT_EQ(signal.at(2).value<QList<int>>(), c.roles) << c.what << ", dashboard " << i;
        }
        for (const auto& spy : cards) EXPECT_EQ(spy->counts(), "0 0 0 0") << c.what;
    }
    EXPECT_EQ(miniature(*tarvo, 0)->data(miniature(*tarvo, 0)->index(0), label).toString(), "Entrada");
    EXPECT_EQ(miniature(*tarvo, 1)->data(miniature(*tarvo, 1)->index(0), camera).toString(), "c2");

    // An event of c1 coming in is counted as unread and changes no miniature.
    std::vector<std::unique_ptr<ModelSpy>> minis;
    for (int i = 0; i < 3; ++i) minis.push_back(std::make_unique<ModelSpy>(miniature(*tarvo, i)));
    QSignalSpy counted(tarvo.get(), &Tarvo::unreadChanged);
    events::Event e;
    e.id = "e1";
    e.camera_id = "c1";
    e.code = "VideoMotion";
    tarvo->event_sender().send(e);
    ASSERT_TRUE(wait_for([&] { return counted.count() > 0; }));
    ASSERT_FALSE(tarvo->events.empty());
    EXPECT_EQ(tarvo->events.front().id, "e1");
    for (const auto& spy : minis) EXPECT_EQ(spy->counts(), "0 0 0 0");
}

TEST_F(RootModels, PropertiesAnnounceOnlyTheirOwnChanges) {
    app::WallState* wall = tarvo->wall();
    std::map<std::string, std::unique_ptr<QSignalSpy>> spies;
    auto watch = [&](const char* name, QObject* o, const char* signal) {
        spies[name] = std::make_unique<QSignalSpy>(o, signal);
    };
    watch("page", tarvo.get(), SIGNAL(pageChanged()));
    watch("sidebar", tarvo.get(), SIGNAL(sidebarHiddenChanged()));
    watch("unread", tarvo.get(), SIGNAL(unreadChanged()));
    watch("edit", tarvo.get(), SIGNAL(editModeChanged()));
    watch("camera", tarvo.get(), SIGNAL(shownCameraChanged()));
    watch("wall.found", wall, SIGNAL(foundChanged()));
    watch("wall.name", wall, SIGNAL(nameChanged()));
    watch("wall.editing", wall, SIGNAL(editingChanged()));
    watch("wall.menu", wall, SIGNAL(menuChanged()));
    watch("wall.maximized", wall, SIGNAL(maximizedChanged()));
    auto fired = [&] {
        std::string out;
        for (auto& [name, spy] : spies) {
            if (spy->count() > 0) out += (out.empty() ? "" : " ") + name;
            spy->clear();
        }
        return out;
    };

    struct Step { const char* what; std::function<void(Tarvo&)> act; const char* fires; };
    const Step steps[] = {
        {"a redraw of the same state", [](Tarvo& t) { t.redraw(); }, ""},
        {"the sidebar", [](Tarvo& t) { t.toggle_sidebar(); }, "sidebar"},
        {"an event", [](Tarvo& t) { t.unread = 3; t.redraw(); }, "unread"},
        {"a camera page", [](Tarvo& t) { t.go(Page::camera("c1")); }, "camera page"},
        {"its camera renamed", [](Tarvo& t) { t.store.cameras[0].name = "Entrada"; t.redraw(); }, "camera"},
        {"a dashboard", [](Tarvo& t) { t.go(Page::dashboard("d1")); }, "camera page wall.found wall.name"},
        {"editing", [](Tarvo& t) { t.start_edit(); }, "edit wall.editing"},
        {"renamed while editing", [](Tarvo& t) { t.rename_dashboard("Casa 2"); }, "wall.name"},
        {"a tile maximised", [](Tarvo& t) { t.finish_edit(); t.maximize("t1"); }, "edit wall.editing wall.maximized"},
        {"the tile menu", [](Tarvo& t) { t.open_tile_menu("t2", 10, 20); }, "wall.menu"},
        {"the same menu again", [](Tarvo& t) { t.open_tile_menu("t2", 10, 20); }, ""},
    };
    for (const Step& s : steps) {
        s.act(*tarvo);
        EXPECT_EQ(fired(), s.fires) << s.what;
    }
    EXPECT_EQ(wall->menu().value("tileId").toString(), "t2");
    EXPECT_EQ(wall->maximized().value("cameraName").toString(), "Entrada");
}

// The window: a camera added and a tile changed leave every other card and
// tile, with its live picture and video view, exactly as it was.
class StableDelegates : public RootWindow {
protected:
    struct Shown {
        QPointer<QQuickItem> delegate, video;
        QPointer<QObject> view;
    };
    Shown shown_of(const QString& delegate, const QString& video) {
        QQuickItem* d = item(delegate);
        QQuickItem* v = d ? find(d, video) : nullptr;
        return {d, v, v ? QQmlProperty::read(v, "view").value<QObject*>() : nullptr};
    }
    void expect_same(const Shown& before, const Shown& now, const char* what) {
        EXPECT_TRUE(before.delegate && before.video && before.view) << what;
        EXPECT_EQ(now.delegate, before.delegate) << what;
        EXPECT_EQ(now.video, before.video) << what;
        EXPECT_EQ(now.view, before.view) << what;
    }
};

TEST_F(StableDelegates, AddingACameraAndChangingATileKeepTheOthersInPlace) {
    ASSERT_NO_FATAL_FAILURE(open(saved_and_loaded(sample())));
    tarvo->go(Page::cameras());
    ASSERT_TRUE(wait_for([&] { return shown("card-c2") && tarvo->kept_video("cam:c2:sub"); }));
    const Shown c1 = shown_of("card-c1", "video"), c2 = shown_of("card-c2", "video");

    tarvo->store.cameras.push_back(camera("c3", "Quintal"));
    tarvo->redraw();
    ASSERT_TRUE(wait_for([&] { return shown("card-c3") && tarvo->kept_video("cam:c3:sub"); }));
    expect_same(c1, shown_of("card-c1", "video"), "card c1");
    expect_same(c2, shown_of("card-c2", "video"), "card c2");
    EXPECT_EQ(c1.view, tarvo->kept_video("cam:c1:sub"));

    tarvo->store.dashboards[0].tiles.push_back(tile("t3", "c3", {8, 0, 4, 4}));
    tarvo->go(Page::dashboard("d1"));
    ASSERT_TRUE(wait_for([&] { return shown("tile-t3") && tarvo->kept_video("tile:t3:Sub"); }));
    const Shown t1 = shown_of("tile-t1", "tile-video-t1"), t2 = shown_of("tile-t2", "tile-video-t2"),
                t3 = shown_of("tile-t3", "tile-video-t3");

    // t1 to the main stream, t2 moved: t3 stays as it was, t2 keeps its
    // picture, t1 keeps its element with a new view on the new key.
    tarvo->choose_quality("t1", "Main");
    tarvo->store.dashboards[0].tiles[1].rect = {4, 4, 4, 4};
    tarvo->redraw();
    ASSERT_TRUE(wait_for([&] { return tarvo->video_keys() ==
                                      std::vector<std::string>{"tile:t1:Main", "tile:t2:Sub", "tile:t3:Sub"}; }));
    expect_same(t3, shown_of("tile-t3", "tile-video-t3"), "tile t3");
    expect_same(t2, shown_of("tile-t2", "tile-video-t2"), "tile t2");
    const Shown t1_now = shown_of("tile-t1", "tile-video-t1");
    EXPECT_EQ(t1_now.delegate, t1.delegate);
    EXPECT_EQ(t1_now.video, t1.video);
    EXPECT_EQ(t1_now.view, tarvo->kept_video("tile:t1:Main"));
    EXPECT_FALSE(t1.view);  // the Sub view went at the end of its turn

    // A camera added while the wall is shown: every tile stays as it is.
    const Shown tiles_before[] = {t1_now, shown_of("tile-t2", "tile-video-t2"), shown_of("tile-t3", "tile-video-t3")};
    tarvo->store.cameras.push_back(camera("c4", "Depósito"));
    tarvo->redraw();
    ASSERT_EQ(tarvo->cameras_model()->rowCount(), 4);
    // A model reset would have made new delegates at once; let the old ones go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    expect_same(tiles_before[0], shown_of("tile-t1", "tile-video-t1"), "tile t1, camera added");
    expect_same(tiles_before[1], shown_of("tile-t2", "tile-video-t2"), "tile t2, camera added");
    expect_same(tiles_before[2], shown_of("tile-t3", "tile-video-t3"), "tile t3, camera added");
}

}  // namespace
