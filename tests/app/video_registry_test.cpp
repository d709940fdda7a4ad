// The root view's registry of video views: keys, reuse while asked for,
// release at the end of the turn, a tile's zoom written back, reloading a
// tile. No window: the views are asked for as the pages ask for them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QTest>

#include "app/tarvo.h"
#include "app_fixture.h"
#include "stream/stream.h"
#include "ui_support.h"
#include "video/video_view.h"

using namespace tarvo_test;
using app::Tarvo;

namespace {

store::Tile tile(std::string id, std::string camera_id, std::optional<store::Quality> q = std::nullopt) {
    store::Tile t;
    t.id = std::move(id);
    t.camera_id = std::move(camera_id);
    t.rect = {0, 0, 4, 4};
    t.zoom = 2.0f;
    t.cx = 0.4f;
    t.cy = 0.6f;
    t.quality = q;
    return t;
}

class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        qt_app();
        store::Store s;
        // Their streams go to a port that refuses connections: views get a
        // real stream without any peer.
        s.cameras = {camera("c1", "Portão"), camera("c2", "Garagem")};
        store::Dashboard d1 = dashboard("d1", "Casa");
        d1.tiles = {tile("t1", "c1"), tile("t2", "c2", store::Quality::Main)};
        store::Dashboard d2 = dashboard("d2", "Loja");
        d2.tiles = {tile("t1", "c1")};  // same tile id on another dashboard
        s.dashboards = {d1, d2};
        tarvo = std::make_unique<Tarvo>(saved_and_loaded(s));
    }
    // Lets the current event-loop turn end.
    static void end_turn() { QCoreApplication::processEvents(); }

    TempHome home;
    std::unique_ptr<Tarvo> tarvo;
};

TEST_F(Registry, KeysOfTheFourPlaces) {
    struct Case {
        Tarvo::VideoPlace place;
        std::string id, key;
    } cases[] = {
        {Tarvo::CameraCard, "c1", "cam:c1:sub"},  {Tarvo::CameraPage, "c1", "cam:c1:main"},
        {Tarvo::GridTile, "t1", "tile:t1:Sub"},   {Tarvo::MaxTile, "t1", "max:t1:Main"},
        {Tarvo::GridTile, "t2", "tile:t2:Main"},  {Tarvo::MaxTile, "t2", "max:t2:Main"},
        {Tarvo::GridTile, "gone", "tile:gone:Sub"},
    };
    for (const Case& c : cases) EXPECT_EQ(tarvo->video_key(c.place, c.id), c.key) << c.id;

    tarvo->store.dashboards[0].tiles[1].quality = store::Quality::Sub;
    EXPECT_EQ(tarvo->video_key(Tarvo::MaxTile, "t2"), "max:t2:Sub");
}

TEST_F(Registry, ViewsStartFromThePlacesValues) {
    QObject holder;
    auto* card = qobject_cast<video::VideoView*>(tarvo->video_for(&holder, Tarvo::CameraCard, "c1"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->quality(), store::Quality::Sub);
    EXPECT_EQ(card->zoom(), 1.0f);
    EXPECT_TRUE(card->has_stream());

    QObject h2, h3, h4;
    auto* grid = qobject_cast<video::VideoView*>(tarvo->video_for(&h2, Tarvo::GridTile, "t1"));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->quality(), store::Quality::Sub);
    EXPECT_EQ(grid->zoom(), 2.0f);
    EXPECT_EQ(grid->cx(), 0.4f);
    EXPECT_EQ(grid->cy(), 0.6f);
    auto* max = qobject_cast<video::VideoView*>(tarvo->video_for(&h3, Tarvo::MaxTile, "t1"));
    ASSERT_NE(max, nullptr);
    EXPECT_EQ(max->quality(), store::Quality::Main);
    EXPECT_NE(max, grid);

    // A camera that no longer exists still gets a view, without stream.
    auto* removed = qobject_cast<video::VideoView*>(tarvo->video_for(&h4, Tarvo::CameraPage, "nope"));
    ASSERT_NE(removed, nullptr);
    EXPECT_FALSE(removed->has_stream());
    EXPECT_EQ(removed->overlay_text(), QStringLiteral("Câmera removida"));
}

TEST_F(Registry, AViewLivesWhileAskedForAndGoesAtTheEndOfTheTurn) {
    auto holder = std::make_unique<QObject>();
    QObject* first = tarvo->video_for(holder.get(), Tarvo::CameraCard, "c1");
    end_turn();
    // Asked again on a later redraw: the same view, its zoom kept.
    qobject_cast<video::VideoView*>(first)->zoom_by(1.5);
    EXPECT_EQ(tarvo->video_for(holder.get(), Tarvo::CameraCard, "c1"), first);
    EXPECT_EQ(qobject_cast<video::VideoView*>(first)->zoom(), 1.5f);
    EXPECT_EQ(tarvo->video_keys(), std::vector<std::string>{"cam:c1:sub"});

    // The holder goes (its page is left): the view stays until the turn
    // ends, so a page built in the same turn can still take it.
    QPointer<QObject> watch(first);
    holder.reset();
    EXPECT_TRUE(watch);
    QObject next;
    EXPECT_EQ(tarvo->video_for(&next, Tarvo::CameraCard, "c1"), first);
    end_turn();
    EXPECT_TRUE(watch);

    // Nothing asks any more: released once the turn is over.
    tarvo->video_for(&next, Tarvo::CameraCard, "");
    EXPECT_TRUE(watch);
    end_turn();
    EXPECT_FALSE(watch);
    EXPECT_TRUE(tarvo->video_keys().empty());
}

TEST_F(Registry, AHolderThatAsksForAnotherKeyLetsTheOldOneGo) {
    QObject holder;
    QPointer<QObject> a = tarvo->video_for(&holder, Tarvo::CameraPage, "c1");
    QPointer<QObject> b = tarvo->video_for(&holder, Tarvo::CameraPage, "c2");
    EXPECT_NE(a, b);
    end_turn();
    EXPECT_FALSE(a);
    EXPECT_TRUE(b);
    EXPECT_EQ(tarvo->video_keys(), std::vector<std::string>{"cam:c2:main"});
}

TEST_F(Registry, ViewsAskedForWithoutHolderLastOneTurn) {
    video::VideoView* v = tarvo->video("cam:c1:sub", "c1", store::Quality::Sub, 1, 0.5f, 0.5f);
    // Asked for again in the same turn: the same view, the values ignored.
    EXPECT_EQ(tarvo->video("cam:c1:sub", "c1", store::Quality::Sub, 3, 0.5f, 0.5f), v);
    EXPECT_EQ(v->zoom(), 1.0f);
    end_turn();
    EXPECT_EQ(tarvo->kept_video("cam:c1:sub"), nullptr);
}

TEST_F(Registry, TwoPlacesOfTheSameStreamShareOneSession) {
    QObject card, tile_holder;
    auto* a = qobject_cast<video::VideoView*>(tarvo->video_for(&card, Tarvo::CameraCard, "c1"));
    auto* b = qobject_cast<video::VideoView*>(tarvo->video_for(&tile_holder, Tarvo::GridTile, "t1"));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->stream(), b->stream());
}

TEST_F(Registry, ZoomOfAGridTileIsWrittenBackAndSaved) {
    QObject h1, h2;
    auto* grid = qobject_cast<video::VideoView*>(tarvo->video_for(&h1, Tarvo::GridTile, "t1"));
    auto* max = qobject_cast<video::VideoView*>(tarvo->video_for(&h2, Tarvo::MaxTile, "t2"));
    ASSERT_TRUE(grid && max);
    int redraws = 0;
    QObject::connect(tarvo.get(), &Tarvo::changed, [&] { ++redraws; });

    grid->zoom_by(2.0f);  // 2 -> 4
    // The first tile with the id on every dashboard takes the values.
    for (const store::Dashboard& d : tarvo->store.dashboards) {
        const store::Tile& t = d.tiles[0];
        EXPECT_EQ(t.zoom, 4.0f) << d.id;
        EXPECT_EQ(t.cx, grid->cx()) << d.id;
        EXPECT_EQ(t.cy, grid->cy()) << d.id;
    }
    EXPECT_TRUE(tarvo->save_pending());
    EXPECT_EQ(redraws, 0);

    // The maximised tile's view writes nothing back.
    tarvo->flush_save();
    max->zoom_by(1.5f);
    EXPECT_EQ(tarvo->store.dashboards[0].tiles[1].zoom, 2.0f);
    EXPECT_FALSE(tarvo->save_pending());

    // A tile removed since: nothing to update, the save is scheduled all the same.
    tarvo->store.dashboards[0].tiles.erase(tarvo->store.dashboards[0].tiles.begin());
    tarvo->store.dashboards[1].tiles.clear();
    grid->reset();
    EXPECT_TRUE(tarvo->save_pending());
}

TEST_F(Registry, ReloadingATileReplacesItsViewsAndStreams) {
    QObject h1, h2, h3;
    QPointer<QObject> grid = tarvo->video_for(&h1, Tarvo::GridTile, "t1");
    QPointer<QObject> max = tarvo->video_for(&h2, Tarvo::MaxTile, "t1");
    QPointer<QObject> other = tarvo->video_for(&h3, Tarvo::GridTile, "t2");
    const auto old_stream = qobject_cast<video::VideoView*>(grid.data())->stream();
    int redraws = 0;
    QObject::connect(tarvo.get(), &Tarvo::changed, [&] { ++redraws; });

    tarvo->refresh_tile("t1");
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(tarvo->video_keys(), std::vector<std::string>{"tile:t2:Main"});
    // The holders ask again on the redraw: new views on new sessions.
    auto* fresh = qobject_cast<video::VideoView*>(tarvo->video_for(&h1, Tarvo::GridTile, "t1"));
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, grid.data());
    EXPECT_NE(fresh->stream(), old_stream);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !grid && !max; }, 10000)) << "the old views go after this turn";
    EXPECT_TRUE(other);

    // An unknown tile: nothing happens, no redraw. (The turns above may have
    // brought other redraws, of events or the vault; count from here.)
    const int before = redraws;
    tarvo->refresh_tile("nope");
    EXPECT_EQ(redraws, before);
}

}  // namespace
