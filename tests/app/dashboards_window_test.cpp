// The dashboards list and the wall in the real window: cards, favourites,
// the miniatures' pictures, creating, renaming and deleting dashboards, the
// picker, dragging and resizing tiles with the mouse, the tile menu,
// maximising and Back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>

#include <QGuiApplication>
#include <QQmlProperty>
#include <QStyleHints>
#include <QTest>

#include "app/miniature_view.h"
#include "app_fixture.h"
#include "device_pictures.h"
#include "support/jpeg_files.h"
#include "ui_support.h"

using namespace tarvo_test;
using app::Page;
namespace fs = std::filesystem;

namespace {

class Dashboards : public RootWindow {
protected:
    fs::path config() const { return fs::path(home.data_dir()) / "config.json"; }
    std::string config_text() const {
        std::ifstream f(config());
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    store::Dashboard& dash(std::size_t i = 0) { return tarvo->store.dashboards.at(i); }
    bool wait_shown(const QString& name) { return wait_for([&] { return shown(name); }); }
    bool wait_gone(const QString& name) { return wait_for([&] { return !shown(name); }); }

    QPointF centre(const QString& name) {
        QQuickItem* it = item(name);
        EXPECT_NE(it, nullptr) << name.toStdString();
        if (!it) return {};
        return tarvo_test::centre(it);
    }
    QRectF scene_rect(const QString& name) {
        QQuickItem* it = item(name);
        EXPECT_NE(it, nullptr) << name.toStdString();
        if (!it) return {};
        return it->mapRectToScene(QRectF(0, 0, it->width(), it->height()));
    }
    // One grid cell in window pixels.
    QSizeF cell() {
        const QRectF g = scene_rect("grid");
        return {g.width() / 12, g.height() / 12};
    }
    void type(const QString& text) {
        for (QChar c : text) QTest::keyClick(window, c.toLatin1());
    }
    // Writes the pending save, if any, now.
    void save_now() { tarvo->flush_save(); }
    // The item that draws a dashboard card's miniature, or null.
    app::MiniatureView* miniature(const std::string& dash_id) {
        return qobject_cast<app::MiniatureView*>(find(item(QString::fromStdString("dmini-" + dash_id)), "dmini-tiles"));
    }
    // The tiles of a dashboard card's miniature as last drawn; empty while
    // the card is not drawn.
    std::vector<QVariantMap> mini_tiles(const std::string& dash_id) {
        std::vector<QVariantMap> out;
        app::MiniatureView* view = miniature(dash_id);
        for (int i = 0; view && i < view->count(); ++i) out.push_back(view->tileAt(i));
        return out;
    }
};

store::Store three_cameras() {
    store::Store s;
    // Their views go to a port of this machine where nothing listens: they
    // fail fast and never reach out of the machine.
    s.cameras = {camera("c1", "Portão"), camera("c2", "Garagem"), camera("c3", "Quintal")};
    return s;
}

TEST_F(Dashboards, ListWithoutDashboardsShowsOnlyTheEmptyState) {
    ASSERT_NO_FATAL_FAILURE(open(saved_and_loaded(three_cameras())));
    tarvo->go(Page::dashboards());
    ASSERT_TRUE(wait_shown("new-empty"));
    EXPECT_TRUE(shown("new-dash"));
    EXPECT_FALSE(item("dash-list"));
    EXPECT_FALSE(item("section-all"));
    EXPECT_FALSE(item("section-favorites"));
    click("new-empty");
    ASSERT_EQ(tarvo->store.dashboards.size(), 1u);
    EXPECT_EQ(dash().name, "Dashboard 1");
    EXPECT_EQ(tarvo->page, Page::dashboard(dash().id));
    EXPECT_TRUE(tarvo->edit_mode);
}

TEST_F(Dashboards, StarsGatherFavouritesWithoutOpeningTheDashboard) {
    store::Store s = three_cameras();
    s.dashboards = {dashboard("d1", "Casa"), dashboard("d2", "Loja")};
    ASSERT_NO_FATAL_FAILURE(open(saved_and_loaded(s)));
    ASSERT_TRUE(wait_shown("dcard-d1"));
    EXPECT_TRUE(shown("section-all"));
    EXPECT_FALSE(shown("section-favorites"));

    click("star-d2");
    EXPECT_EQ(tarvo->page, Page::dashboards());  // the click never reaches the card
    EXPECT_TRUE(dash(1).favorite);
    EXPECT_TRUE(tarvo->save_pending());
    ASSERT_TRUE(wait_shown("section-favorites"));
    // The favourite has a card in both sections, both with the yellow star.
    QQuickItem* favorites = item("favorites");
    QQuickItem* all = item("all");
    ASSERT_TRUE(favorites && all);
    EXPECT_TRUE(find(favorites, "dcard-d2"));
    EXPECT_FALSE(find(favorites, "dcard-d1"));
    EXPECT_TRUE(find(all, "dcard-d2"));
    // The new section is laid out above the other one a frame or more after it shows.
    EXPECT_TRUE(wait_for([&] { return scene_rect("section-favorites").top() < scene_rect("section-all").top(); }))
        << scene_rect("section-favorites").top() << " vs " << scene_rect("section-all").top();
    save_screen(window, "dashboards-favourite");

    click("star-d2");
    EXPECT_FALSE(dash(1).favorite);
    EXPECT_TRUE(wait_gone("section-favorites"));

    click("dcard-d1");
    EXPECT_EQ(tarvo->page, Page::dashboard("d1"));
}

TEST_F(Dashboards, OnlyTheCardsInSightAreMadeAndScrollingMakesTheNextOnes) {
    // 30 favourites fill the view: "TODOS" starts below it.
    store::Store s = three_cameras();
    for (int i = 1; i <= 60; ++i) {
        store::Dashboard d = dashboard("d" + std::to_string(i), "Parede " + std::to_string(i));
        d.favorite = i <= 30;
        d.tiles = {tile("t" + std::to_string(i), "c" + std::to_string(i % 3 + 1), {0, 0, 6, 6})};
        s.dashboards.push_back(d);
    }
    ASSERT_NO_FATAL_FAILURE(open(saved_and_loaded(s)));
    ASSERT_TRUE(wait_shown("dcard-d1"));
    QQuickItem* list = item("dash-list");
    ASSERT_TRUE(list);
    // The cards that exist, by section, and how far below the list's view
    // the farthest of them lies from it.
    struct Made {
        std::vector<QString> favorites, all;
        double beyond = 0;
    };
    const auto made = [&] {
        Made m;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (auto [section, names] : {std::pair{"favorites", &m.favorites}, std::pair{"all", &m.all}}) {
            std::function<void(QQuickItem*)> walk = [&](QQuickItem* it) {
                if (it->objectName().startsWith("dcard-")) {
                    names->push_back(it->objectName());
                    const QRectF r = it->mapRectToItem(list, QRectF(0, 0, it->width(), it->height()));
                    m.beyond = std::max(m.beyond, r.top() - list->height());
                    m.beyond = std::max(m.beyond, -r.bottom());
                }
                for (QQuickItem* c : it->childItems()) walk(c);
            };
            walk(item(section));
        }
        return m;
    };
    Made now = made();
    EXPECT_LT(now.favorites.size(), 30u);
    EXPECT_GT(now.favorites.size(), 0u);
    // Some cards beyond the view may be made ahead, never a whole view of them.
    EXPECT_LT(now.beyond, list->height());
    EXPECT_TRUE(std::find(now.favorites.begin(), now.favorites.end(), "dcard-d1") != now.favorites.end());
    EXPECT_TRUE(std::find(now.favorites.begin(), now.favorites.end(), "dcard-d30") == now.favorites.end());

    // The scroll bar's handle dragged to the end of the list: the last
    // cards are made, the first ones let go.
    QQuickItem* bar = item("dash-scroll");
    ASSERT_TRUE(bar);
    const double size = QQmlProperty::read(bar, "size").toDouble();
    const QPointF handle = bar->mapToScene(QPointF(bar->width() / 2, bar->height() * size / 2));
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, handle.toPoint());
    const auto down = [&](int step) {
        return QPoint(handle.toPoint().x(), std::min<int>(handle.y() + bar->height() * step / 10, window->height() - 1));
    };
    for (int step = 1; step <= 10; ++step) QTest::mouseMove(window, down(step));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, down(10));
    ASSERT_TRUE(wait_shown("dcard-d60"));
    ASSERT_TRUE(wait_for([&] { return !item("dcard-d1"); }));
    now = made();
    EXPECT_EQ(now.favorites.size(), 0u);
    EXPECT_LT(now.all.size(), 30u);
    EXPECT_LT(now.beyond, list->height());
    // A card made by scrolling opens its dashboard.
    click("dcard-d60");
    EXPECT_EQ(tarvo->page, Page::dashboard("d60"));
}

TEST_F(Dashboards, MiniaturesPlaceTilesOnTheGrid) {
    store::Store s = three_cameras();
    store::Dashboard d = dashboard("d1", "Casa");
    d.tiles = {tile("t1", "c1", {8, 4, 4, 8}), tile("t2", "gone", {0, 0, 4, 4}),
               // hand-edited: beyond the grid; drawn clamped to 12 - 4
               tile("t3", "c2", {40, 0, 4, 2}),
               // one cell, as in a dashboard of 144 tiles: too small for its name
               tile("t4", "c3", {0, 11, 1, 1})};
    s.dashboards = {d, dashboard("d2", "Vazio")};
    ASSERT_NO_FATAL_FAILURE(open(saved_and_loaded(s)));
    ASSERT_TRUE(wait_shown("dmini-d1"));
    QQuickItem* mini = item("dmini-d1");
    std::vector<QVariantMap> tiles;
    ASSERT_TRUE(wait_for([&] { return (tiles = mini_tiles("d1")).size() == 4; }));
    // Each tile's cell, without the 1 px each side that makes the seams.
    auto cell_of = [](const QVariantMap& t) { return t.value("box").toRectF().adjusted(-1, -1, 1, 1); };
    // Places are worked out in single precision.
    constexpr double kFloat = 1e-3;
    const QRectF t1 = cell_of(tiles[0]);
    EXPECT_NEAR(t1.x(), mini->width() * 8 / 12, kFloat);
    EXPECT_NEAR(t1.y(), mini->height() / 3, kFloat);
    EXPECT_NEAR(t1.right(), mini->width(), kFloat);
    EXPECT_NEAR(t1.bottom(), mini->height(), kFloat);
    EXPECT_NEAR(cell_of(tiles[2]).x(), mini->width() * 8 / 12, kFloat);
    EXPECT_EQ(dash().tiles[2].rect, (store::Rect{40, 0, 4, 2}));
    // The camera's name, an empty one for a camera that is gone.
    EXPECT_EQ(tiles[0].value("label").toString(), "Portão");
    EXPECT_EQ(tiles[0].value("labelText").toString(), "Portão");
    EXPECT_EQ(tiles[1].value("label").toString(), "");
    EXPECT_TRUE(tiles[1].value("labelBox").toRectF().isEmpty());
    // A tile too small for its name draws none; no backing is ever larger
    // than its tile.
    EXPECT_EQ(tiles[3].value("label").toString(), "Quintal");
    EXPECT_TRUE(tiles[3].value("labelBox").toRectF().isEmpty()) << tiles[3].value("labelText").toString().toStdString();
    for (const QVariantMap& t : tiles) {
        const QRectF backing = t.value("labelBox").toRectF();
        if (!backing.isEmpty()) {
            EXPECT_TRUE(t.value("box").toRectF().contains(backing)) << t.value("label").toString().toStdString();
        }
    }
    // The miniature tile colour where no thumbnail is; the name's backing
    // darkens it.
    QImage img = save_screen(window, "dashboards-miniatures");
    QQuickItem* view = miniature("d1");
    auto colour_at = [&](QPointF p) {
        return img.pixelColor((view->mapToScene(p) * img.devicePixelRatio()).toPoint());
    };
    const QRectF box2 = tiles[1].value("box").toRectF();
    EXPECT_EQ(colour_at({box2.center().x(), box2.top() + 6}).name(), "#2b5f46");
    const QRectF box1 = tiles[0].value("box").toRectF();
    const QRectF backing = tiles[0].value("labelBox").toRectF();
    ASSERT_FALSE(backing.isEmpty());
    EXPECT_NEAR(backing.left(), box1.left() + 4, 0.01);
    EXPECT_NEAR(backing.bottom(), box1.bottom() - 4, 0.01);
    EXPECT_EQ(colour_at({box1.center().x(), box1.top() + 6}).name(), "#2b5f46");
    const QColor dark = colour_at({backing.left() + 1.5, backing.center().y()});
    EXPECT_LT(dark.green(), 0x5F * 0.6) << dark.name().toStdString();
    // A name too long for its tile is cut with an ellipsis inside the tile.
    tarvo->store.cameras[1].name = QString(60, QChar('G')).toStdString();
    tarvo->redraw();
    ASSERT_TRUE(wait_for([&] { return mini_tiles("d1").at(2).value("label").toString().size() == 60; }));
    const QVariantMap long_name = mini_tiles("d1").at(2);
    EXPECT_TRUE(long_name.value("labelText").toString().endsWith(QChar(0x2026)))
        << long_name.value("labelText").toString().toStdString();
    EXPECT_LE(long_name.value("labelBox").toRectF().right(), long_name.value("box").toRectF().right() - 4 + 0.01);
    // An empty dashboard: background and border only.
    ASSERT_TRUE(wait_for([&] { return miniature("d2"); }));
    EXPECT_EQ(miniature("d2")->count(), 0);
}

TEST_F(Dashboards, DevicePicturesAreDecodedNoLargerThanTheMiniaturesNeedAndCoverTheirTiles) {
    struct Case {
        const char* camera;
        QSize size;
    };
    // A huge square, long thin shapes either way and a small picture.
    const Case cases[] = {{"c1", {5600, 5600}}, {"c2", {4000, 20}}, {"c3", {20, 4000}}, {"c4", {320, 180}}};
    store::Store s = three_cameras();
    s.cameras.push_back(camera("c4", "Sala"));
    // c1 over a whole miniature and in a tall tile of another.
    store::Dashboard whole = dashboard("d1", "Inteira");
    whole.tiles = {tile("t1", "c1", {0, 0, 12, 12})};
    store::Dashboard parts = dashboard("d2", "Partes");
    parts.tiles = {tile("t2", "c1", {0, 0, 4, 12}), tile("t3", "c2", {4, 0, 8, 6}), tile("t4", "c3", {4, 6, 4, 6}),
                   tile("t5", "c4", {8, 6, 4, 6})};
    s.dashboards = {whole, parts};
    ASSERT_NO_FATAL_FAILURE(open(saved_and_loaded(s)));
    const fs::path folder = fs::path(home.data_dir()) / "pictures";
    fs::create_directories(folder);
    std::map<std::string, QSize> sizes;
    for (const Case& c : cases) {
        ASSERT_NO_FATAL_FAILURE(write_jpeg(folder / (std::string(c.camera) + ".jpg"), c.size));
        tarvo->thumbs[c.camera] = folder / (std::string(c.camera) + ".jpg");
        sizes[c.camera] = c.size;
    }
    tarvo->redraw();

    // Each tile as drawn with the camera it shows, in the cards' order,
    // once every one shows its picture.
    std::vector<std::pair<std::string, QVariantMap>> pictures;
    for (const store::Dashboard& d : {whole, parts}) {
        std::vector<QVariantMap> tiles;
        ASSERT_TRUE(wait_for([&] {
            tiles = mini_tiles(d.id);
            return tiles.size() == d.tiles.size() && std::all_of(tiles.begin(), tiles.end(), [](const QVariantMap& t) {
                       return !t.value("picture").toSize().isEmpty();
                   });
        }));
        for (std::size_t i = 0; i < tiles.size(); ++i) pictures.emplace_back(d.tiles[i].camera_id, tiles[i]);
    }
    ASSERT_EQ(pictures.size(), 5u);
    const double dpr = window->effectiveDevicePixelRatio();
    for (const auto& [camera_id, t] : pictures) {
        const QRectF box = t.value("box").toRectF();
        SCOPED_TRACE(camera_id + " in a tile of " + std::to_string(box.width()) + "x" + std::to_string(box.height()));
        expect_bounded_cover(box, t.value("picture").toSize(), t.value("pictureRect").toRectF(), dpr,
                             sizes.at(camera_id), 320);
    }
    save_screen(window, "dashboards-device-pictures");
}

// A picture of another shape than its tile covers the tile: its middle
// fills the box to the corners, its outer parts are cropped (stretched, the
// corners would show the outer parts; fitted, the tile colour).
TEST_F(Dashboards, AMiniaturesPictureCoversItsTileToTheCorners) {
    store::Store s = three_cameras();
    store::Dashboard d = dashboard("d1", "Casa");
    d.tiles = {tile("t1", "gone", {0, 0, 6, 12})};  // about square; no name drawn over it
    s.dashboards = {d};
    ASSERT_NO_FATAL_FAILURE(open(saved_and_loaded(s)));
    // 3:1, its left and right sixths magenta, its middle in four colours.
    const QColor quarters[2][2] = {{QColor(255, 0, 0), QColor(0, 255, 0)}, {QColor(0, 0, 255), QColor(255, 255, 0)}};
    const std::string bytes = tarvo::testing::jpeg({.width = 600, .height = 200}, [&](int x, int y, std::uint8_t* px) {
        const QColor c = x < 100 || x >= 500 ? QColor(255, 0, 255) : quarters[y >= 100][x >= 300];
        px[0] = static_cast<std::uint8_t>(c.red());
        px[1] = static_cast<std::uint8_t>(c.green());
        px[2] = static_cast<std::uint8_t>(c.blue());
    });
    const fs::path picture = fs::path(home.data_dir()) / "wide.jpg";
    ASSERT_TRUE(tarvo::testing::write_file(picture, bytes));
    tarvo->thumbs["gone"] = picture;
    tarvo->redraw();
    ASSERT_TRUE(wait_for([&] {
        const auto tiles = mini_tiles("d1");
        return tiles.size() == 1 && !tiles[0].value("picture").toSize().isEmpty();
    }));
    ASSERT_TRUE(wait_for_layout(window));
    const QImage screen = save_screen(window, "dashboards-cover");
    app::MiniatureView* view = miniature("d1");
    const QRectF box = mini_tiles("d1").at(0).value("box").toRectF();
    // Inside the rounded corners.
    const QRectF inner = box.adjusted(6, 6, -6, -6);
    const QPointF corners[2][2] = {{inner.topLeft(), inner.topRight()}, {inner.bottomLeft(), inner.bottomRight()}};
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 2; ++col) {
            const QColor px =
                screen.pixelColor((view->mapToScene(corners[row][col]) * screen.devicePixelRatio()).toPoint());
            const QColor want = quarters[row][col];
            SCOPED_TRACE("corner " + std::to_string(row) + "," + std::to_string(col) + ": " + px.name().toStdString() +
                         " for " + want.name().toStdString());
            EXPECT_NEAR(px.red(), want.red(), 60);
            EXPECT_NEAR(px.green(), want.green(), 60);
            EXPECT_NEAR(px.blue(), want.blue(), 60);
        }
    }
}

// Pictures slow to decode (hundreds of scans each) are decoded away from
// the window: a key is answered while they are, the tiles drawn plain
// meanwhile, and each tile shows its picture once it has come.
TEST_F(Dashboards, AKeyIsAnsweredWhileTheMiniaturesPicturesAreDecoded) {
    store::Store s = three_cameras();
    store::Dashboard d = dashboard("d1", "Casa");
    d.tiles = {tile("t1", "c1", {0, 0, 6, 6}), tile("t2", "c2", {6, 0, 6, 6}), tile("t3", "c3", {0, 6, 12, 6})};
    s.dashboards = {d};
    ASSERT_NO_FATAL_FAILURE(open(saved_and_loaded(s)));
    ASSERT_TRUE(wait_shown("dmini-d1"));
    const std::string slow = tarvo::testing::scan_bomb(4096, 4096, 250);
    for (const char* c : {"c1", "c2", "c3"}) {
        const fs::path path = fs::path(home.data_dir()) / (std::string(c) + "-slow.jpg");
        ASSERT_TRUE(tarvo::testing::write_file(path, slow));
        tarvo->thumbs[c] = path;
    }
    tarvo->redraw();
    const auto with_pictures = [&] {
        int n = 0;
        for (const QVariantMap& t : mini_tiles("d1")) n += !t.value("picture").toSize().isEmpty();
        return n;
    };
    // Drawn with the new pictures asked for.
    ASSERT_TRUE(wait_for_layout(window));
    ASSERT_EQ(mini_tiles("d1").size(), 3u);

    const bool hidden = tarvo->sidebar_hidden();
    x_key(window, 0x5c, Qt::ControlModifier);  // Ctrl+\: the sidebar
    ASSERT_TRUE(wait_for([&] { return tarvo->sidebar_hidden() != hidden; }));
    EXPECT_LT(with_pictures(), 3);
    ASSERT_TRUE(wait_for([&] { return with_pictures() == 3; }, 120000));
}

TEST_F(Dashboards, NewDashboardIsNumberedOpenedAndEditedWithLiveRenaming) {
    store::Store s = three_cameras();
    s.dashboards = {dashboard("d1", "A"), dashboard("d2", "B"), dashboard("d3", "C")};
    ASSERT_NO_FATAL_FAILURE(open(saved_and_loaded(s)));
    click("new-dash");
    ASSERT_EQ(tarvo->store.dashboards.size(), 4u);
    const std::string id = dash(3).id;
    EXPECT_EQ(dash(3).name, "Dashboard 4");
    EXPECT_EQ(tarvo->page, Page::dashboard(id));
    EXPECT_EQ(tarvo->store.recents.front(), id);
    EXPECT_TRUE(tarvo->edit_mode);
    ASSERT_TRUE(wait_shown("dash-name"));
    EXPECT_EQ(QQmlProperty::read(item("dash-name"), "text").toString(), "Dashboard 4");
    EXPECT_FALSE(item("dash-name")->hasActiveFocus());
    EXPECT_TRUE(shown("done") && shown("pick") && shown("auto") && shown("del-dash"));
    EXPECT_FALSE(shown("edit") || shown("fav"));

    // Every keystroke renames the dashboard and schedules a save.
    click("dash-name");
    QTest::keyClick(window, Qt::Key_End);
    save_now();
    type("x");
    EXPECT_EQ(dash(3).name, "Dashboard 4x");
    EXPECT_TRUE(tarvo->save_pending());
    type("y");
    EXPECT_EQ(dash(3).name, "Dashboard 4xy");
    save_now();
    EXPECT_NE(config_text().find("Dashboard 4xy"), std::string::npos);

    struct Case { QString typed; std::string stored; };
    for (const Case& c : {Case{"", "Dashboard"}, Case{"   ", "Dashboard"}, Case{" Sala ", " Sala "}}) {
        if (!tarvo->edit_mode) click("edit");
        ASSERT_TRUE(wait_shown("dash-name"));
        click("dash-name");
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_Backspace);
        type(c.typed);
        EXPECT_EQ(dash(3).name, c.typed.toStdString());
        click("done");
        EXPECT_FALSE(tarvo->edit_mode);
        EXPECT_EQ(dash(3).name, c.stored) << "typed \"" << c.typed.toStdString() << "\"";
        ASSERT_TRUE(wait_shown("dash-title"));
        EXPECT_EQ(QQmlProperty::read(item("dash-title"), "text").toString().toStdString(), c.stored);
    }
}

TEST_F(Dashboards, FavouriteButtonOfTheWall) {
    store::Store s = three_cameras();
    s.dashboards = {dashboard("d1", "Casa")};
    ASSERT_NO_FATAL_FAILURE(open(saved_and_loaded(s)));
    tarvo->go(Page::dashboard("d1"));
    ASSERT_TRUE(wait_shown("fav"));
    EXPECT_EQ(QQmlProperty::read(item("fav"), "tooltip").toString(), "Favoritar");
    save_now();
    click("fav");
    EXPECT_TRUE(dash().favorite);
    EXPECT_TRUE(tarvo->save_pending());
    EXPECT_EQ(QQmlProperty::read(item("fav"), "tooltip").toString(), "Remover dos favoritos");
    EXPECT_EQ(QQmlProperty::read(item("fav"), "foreground").value<QColor>().name(), "#f5c542");
    click("fav");
    EXPECT_FALSE(dash().favorite);
}

TEST_F(Dashboards, DeletingWritesAtOnceAndShowsTheList) {
    store::Store s = three_cameras();
    s.dashboards = {dashboard("d1", "Casa"), dashboard("d2", "Loja")};
    s.recents = {"d2", "c1", "d2"};
    ASSERT_NO_FATAL_FAILURE(open(saved_and_loaded(s)));
    tarvo->go(Page::dashboard("d2"));
    click("edit");
    ASSERT_TRUE(wait_shown("del-dash"));
    // Written at once: the file holds the deletion before any debounce ran.
    click("del-dash");
    const std::string text = config_text();
    EXPECT_EQ(text.find("\"d2\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"d1\""), std::string::npos);
    ASSERT_EQ(tarvo->store.dashboards.size(), 1u);
    EXPECT_EQ(tarvo->store.recents, (std::vector<std::string>{"c1"}));
    EXPECT_EQ(tarvo->page, Page::dashboards());
    EXPECT_FALSE(tarvo->edit_mode || tarvo->rename || tarvo->picker_open);
    EXPECT_TRUE(wait_shown("dcard-d1"));
    EXPECT_FALSE(item("dcard-d2"));
}

TEST_F(Dashboards, PickerAddsCamerasAtFreePlacesAndMarksThemOnTheDashboard) {
    store::Store s = three_cameras();
    s.dashboards = {dashboard("d1", "Casa")};
    ASSERT_NO_FATAL_FAILURE(open(saved_and_loaded(s)));
    tarvo->go(Page::dashboard("d1"));
    // Empty wall in view mode: only "fav" and "edit", and the empty state.
    ASSERT_TRUE(wait_shown("empty-add"));
    EXPECT_TRUE(shown("fav") && shown("edit"));
    click("empty-add");
    EXPECT_TRUE(tarvo->edit_mode);
    EXPECT_TRUE(tarvo->picker_open);
    ASSERT_TRUE(wait_shown("pick-c1"));
    EXPECT_FALSE(shown("pick-mark-c1"));

    const std::vector<store::Rect> expected = {{0, 0, 4, 4}, {4, 0, 4, 4}, {8, 0, 4, 4}, {0, 4, 4, 4}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (!tarvo->picker_open) click("pick");
        ASSERT_TRUE(wait_shown("pick-c1"));
        click("pick-c1");  // the same camera again each time
        EXPECT_FALSE(tarvo->picker_open);
        ASSERT_EQ(dash().tiles.size(), i + 1);
        EXPECT_EQ(dash().tiles[i].rect, expected[i]) << i;
        EXPECT_EQ(dash().tiles[i].camera_id, "c1");
        EXPECT_FALSE(dash().tiles[i].quality.has_value());
        EXPECT_TRUE(tarvo->save_pending());
    }
    EXPECT_NE(dash().tiles[0].id, dash().tiles[1].id);
    click("pick");
    ASSERT_TRUE(wait_shown("pick-mark-c1"));
    EXPECT_EQ(QQmlProperty::read(item("pick-mark-c1"), "text").toString(), "no dashboard");
    EXPECT_FALSE(shown("pick-mark-c2"));
    // A click elsewhere leaves it open; the button closes it.
    QTest::mouseClick(window, Qt::LeftButton, {}, scene_rect("grid").bottomRight().toPoint() - QPoint(5, 5));
    EXPECT_TRUE(tarvo->picker_open);
    save_screen(window, "wall-picker");
    click("pick");
    EXPECT_FALSE(tarvo->picker_open);
    EXPECT_TRUE(wait_gone("picker"));
}

TEST_F(Dashboards, PickerWithoutCamerasOrWithAFullDashboard) {
    store::Store s;
    store::Dashboard full = dashboard("d2", "Cheio");
    for (std::uint32_t i = 0; i < 144; ++i)
        full.tiles.push_back(tile("t" + std::to_string(i), "c1", {i % 12, i / 12, 1, 1}));
    s.dashboards = {dashboard("d1", "Casa"), full};
    ASSERT_NO_FATAL_FAILURE(open(saved_and_loaded(s)));
    tarvo->go(Page::dashboard("d1"));
    tarvo->empty_add();
    ASSERT_TRUE(wait_shown("picker-none"));
    EXPECT_EQ(QQmlProperty::read(item("picker-none"), "text").toString(), "Nenhuma câmera cadastrada");

    tarvo->store.cameras = {camera("c1", "Portão")};
    tarvo->go(Page::dashboard("d2"));
    tarvo->start_edit();
    tarvo->toggle_picker();
    ASSERT_TRUE(wait_shown("picker-full"));
    EXPECT_FALSE(shown("picker-none"));
    EXPECT_EQ(QQmlProperty::read(item("picker-full"), "text").toString(), "Limite de 144 câmeras por dashboard");
    click("pick-c1");
    EXPECT_EQ(dash(1).tiles.size(), 144u);
    EXPECT_TRUE(tarvo->picker_open);
}

// The picker from the keyboard: it takes the focus as it opens, Up and Down
// move its highlight, Return, Enter and Space add the highlighted camera,
// Tab and Shift+Tab stay in it, Escape closes only the picker; then the
// button that opened it, or "Câmera" once that is gone, has the focus and
// its ring. Opened with the mouse it shows no highlight until a key asks.
TEST_F(Dashboards, ThePickerWorksWithTheKeyboard) {
    store::Store s = three_cameras();
    s.dashboards = {dashboard("d1", "Casa")};
    ASSERT_NO_FATAL_FAILURE(open(saved_and_loaded(s)));
    tarvo->go(Page::dashboard("d1"));
    ASSERT_TRUE(wait_shown("empty-add"));
    auto highlighted = [&] {
        QStringList rows;
        for (const char* id : {"c1", "c2", "c3"})
            if (QQmlProperty::read(item(QString("pick-") + id), "highlighted").toBool()) rows << id;
        return rows.join(",");
    };
    // X keysyms. X delivers keys in order: a key after Tab shows that Tab
    // was handled.
    constexpr unsigned kXTab = 0xff09, kXUp = 0xff52;

    ASSERT_TRUE(tab_to("empty-add"));
    press(Qt::Key_Space);
    ASSERT_TRUE(wait_for([&] { return focused() == "picker"; })) << focused().toStdString();
    EXPECT_TRUE(tarvo->edit_mode);
    EXPECT_EQ(highlighted(), "c1");
    press(Qt::Key_Down);
    EXPECT_EQ(highlighted(), "c2");
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    EXPECT_EQ(highlighted(), "c1");
    for (int n = 0; n < 3; ++n) press(Qt::Key_Down);
    EXPECT_EQ(highlighted(), "c3");

    x_key(window, kXTab);
    x_key(window, kXUp);
    EXPECT_TRUE(wait_for([&] { return highlighted() == "c2"; })) << highlighted().toStdString();
    EXPECT_EQ(focused(), "picker");
    x_key(window, kXTab, Qt::ShiftModifier);
    x_key(window, kXUp);
    EXPECT_TRUE(wait_for([&] { return highlighted() == "c1"; })) << highlighted().toStdString();
    EXPECT_EQ(focused(), "picker");
    press(Qt::Key_Backtab);
    EXPECT_EQ(focused(), "picker");
    // Tab from the page behind, where a click put the focus, comes back.
    click("dash-name");
    ASSERT_EQ(focused(), "dash-name");
    x_key(window, kXTab);
    EXPECT_TRUE(wait_for([&] { return focused() == "picker"; })) << focused().toStdString();

    press(Qt::Key_Escape);
    EXPECT_FALSE(tarvo->picker_open);
    EXPECT_TRUE(tarvo->edit_mode);
    EXPECT_EQ(tarvo->page, Page::dashboard("d1"));
    EXPECT_TRUE(wait_for([&] { return ringed("empty-add"); })) << focused().toStdString();

    // Each key adds the highlighted camera; the focus comes back to
    // "Câmera" once the empty state is gone.
    struct Add {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int downs;
        const char* camera;
    };
    const Add adds[] = {{Qt::Key_Return, {}, 1, "c2"}, {Qt::Key_Enter, Qt::KeypadModifier, 2, "c3"},
                        {Qt::Key_Space, {}, 0, "c1"}};
    for (std::size_t i = 0; i < std::size(adds); ++i) {
        const Add& a = adds[i];
        press(Qt::Key_Space);  // on the button that has the focus
        ASSERT_TRUE(wait_for([&] { return focused() == "picker"; })) << a.camera;
        for (int n = 0; n < a.downs; ++n) press(Qt::Key_Down);
        press(a.key, a.modifiers);
        EXPECT_FALSE(tarvo->picker_open) << a.camera;
        ASSERT_EQ(dash().tiles.size(), i + 1);
        EXPECT_EQ(dash().tiles[i].camera_id, a.camera);
        EXPECT_TRUE(wait_for([&] { return ringed("pick"); })) << a.camera << ": " << focused().toStdString();
    }

    // Opened with the mouse: no highlight until a key, which shows it on
    // the first row; a click on a row adds as before.
    click("dash-name");
    click("pick");
    ASSERT_TRUE(wait_for([&] { return focused() == "picker"; }));
    EXPECT_EQ(highlighted(), "");
    press(Qt::Key_Down);
    EXPECT_EQ(highlighted(), "c1");
    click("pick-c3");
    EXPECT_FALSE(tarvo->picker_open);
    EXPECT_EQ(dash().tiles.back().camera_id, "c3");
    EXPECT_TRUE(wait_for([&] { return focused() == "pick"; })) << focused().toStdString();
    EXPECT_FALSE(ringed("pick"));
}

// A wall of two tiles in edit mode: t1 at (0, 0) 4 x 4 and t2 at (8, 0) 4 x 4.
class Wall : public Dashboards {
protected:
    void open_wall(bool edit = true) {
        store::Store s = three_cameras();
        store::Dashboard d = dashboard("d1", "Casa");
        d.tiles = {tile("t1", "c1", {0, 0, 4, 4}), tile("t2", "c2", {8, 0, 4, 4})};
        s.dashboards = {d};
        ASSERT_NO_FATAL_FAILURE(open(saved_and_loaded(s)));
        tarvo->go(Page::dashboard("d1"));
        if (edit) tarvo->start_edit();
        ASSERT_TRUE(wait_shown("tile-t2"));
        if (edit) {
            ASSERT_TRUE(wait_shown("mover-t1"));
        }
        QTest::qWait(50);
    }
    const store::Rect& rect(std::size_t i) { return dash().tiles.at(i).rect; }
    QPoint at(QPointF p) { return p.toPoint(); }
    // Visible grid lines named `name` on the grid.
    int guides(const QString& name) {
        int n = 0;
        for (QQuickItem* it : item("grid")->childItems()) n += it->objectName() == name && it->isVisible();
        return n;
    }
};

TEST_F(Wall, TilesSitOnTheGridWithGuideLinesInEditMode) {
    ASSERT_NO_FATAL_FAILURE(open_wall(false));
    const QRectF g = scene_rect("grid");
    const QRectF t2 = scene_rect("tile-t2");
    EXPECT_DOUBLE_EQ(t2.right(), g.right());  // x = 8, w = 4 ends at the edge
    EXPECT_DOUBLE_EQ(t2.left(), g.left() + g.width() * 8 / 12);
    EXPECT_EQ(tarvo->grid_bounds, g);
    EXPECT_EQ(guides("guide-v"), 0);
    EXPECT_EQ(guides("guide-h"), 0);
    EXPECT_FALSE(shown("mover-t1"));
    EXPECT_EQ(QQmlProperty::read(item("tile-label") , "visible").toBool(), true);

    // The maximise button shows only while the pointer is over the tile.
    EXPECT_FALSE(shown("max-t1"));
    hover(window, item("tile-t1"));
    EXPECT_TRUE(wait_shown("max-t1"));
    hover(window, item("max-t1"));
    EXPECT_TRUE(shown("max-t1"));
    hover(window, item("tile-t2"));
    EXPECT_TRUE(wait_gone("max-t1"));

    tarvo->start_edit();
    ASSERT_TRUE(wait_shown("mover-t1"));
    EXPECT_EQ(guides("guide-v"), 11);
    EXPECT_EQ(guides("guide-h"), 11);
    hover(window, item("tile-t1"));
    EXPECT_FALSE(shown("max-t1"));
    EXPECT_TRUE(shown("rm-t1") && shown("resize-t1"));
    // No tile menu in edit mode.
    QTest::mouseClick(window, Qt::RightButton, {}, at(centre("tile-t2")));
    EXPECT_FALSE(tarvo->tile_menu);
}

TEST_F(Wall, MovingATileWithTheMouse) {
    ASSERT_NO_FATAL_FAILURE(open_wall());
    const QSizeF c = cell();
    const QPointF start = centre("mover-t1");
    QQuickItem* const t1 = item("tile-t1");
    save_now();
    QTest::mousePress(window, Qt::LeftButton, {}, at(start));
    ASSERT_TRUE(tarvo->drag);
    EXPECT_EQ(tarvo->drag->tile, "t1");
    EXPECT_FALSE(tarvo->drag->resize);
    // Less than half a cell: stays; a step is saved all the same.
    QTest::mouseMove(window, at(start + QPointF(c.width() * 0.4, 0)));
    EXPECT_EQ(rect(0), (store::Rect{0, 0, 4, 4}));
    EXPECT_TRUE(tarvo->save_pending());
    // Two cells right, one down.
    QTest::mouseMove(window, at(start + QPointF(c.width() * 2, c.height())));
    EXPECT_EQ(rect(0), (store::Rect{2, 1, 4, 4}));
    // Onto t2 (x 8): refused, the tile stays where it was.
    QTest::mouseMove(window, at(start + QPointF(c.width() * 5, 0)));
    EXPECT_EQ(rect(0), (store::Rect{2, 1, 4, 4}));
    // Touching t2's edge is allowed.
    QTest::mouseMove(window, at(start + QPointF(c.width() * 4, 0)));
    EXPECT_EQ(rect(0), (store::Rect{4, 0, 4, 4}));
    save_screen(window, "wall-dragging");
    QTest::mouseRelease(window, Qt::LeftButton, {}, at(start + QPointF(c.width() * 4, 0)));
    EXPECT_FALSE(tarvo->drag);
    EXPECT_TRUE(tarvo->save_pending());
    save_now();
    EXPECT_NE(config_text().find("\"x\": 4"), std::string::npos);
    // The tile on screen follows.
    EXPECT_TRUE(wait_for([&] {
        return std::abs(scene_rect("tile-t1").left() - (scene_rect("grid").left() + 4 * c.width())) < 0.5;
    }));
    EXPECT_EQ(item("tile-t1"), t1);  // the same tile element (and picture) throughout
}

TEST_F(Wall, ResizingFromTheCornerHandle) {
    ASSERT_NO_FATAL_FAILURE(open_wall());
    const QSizeF c = cell();
    // t2 at x 8, w 4: two cells wider shifts it left to stay inside.
    tarvo->store.dashboards[0].tiles.erase(tarvo->store.dashboards[0].tiles.begin());
    tarvo->redraw();
    ASSERT_TRUE(wait_for([&] { return item("tile-t1") == nullptr; }));
    const QPointF start = centre("resize-t2");
    QTest::mousePress(window, Qt::LeftButton, {}, at(start));
    ASSERT_TRUE(tarvo->drag);
    EXPECT_TRUE(tarvo->drag->resize);  // the mover below did not start a move
    QTest::mouseMove(window, at(start + QPointF(-0.6 * c.width(), 2 * c.height())));
    EXPECT_EQ(rect(0), (store::Rect{8, 0, 3, 6}));
    const QPointF small = start + QPointF(-5 * c.width(), -3.6 * c.height());
    QTest::mouseMove(window, at(small));
    EXPECT_EQ(rect(0), (store::Rect{8, 0, 1, 1}));  // never below one cell
    QTest::mouseRelease(window, Qt::LeftButton, {}, at(small));
    EXPECT_FALSE(tarvo->drag);

    // A move past the grid's right edge is not seen by the grid.
    ASSERT_TRUE(wait_for([&] { return scene_rect("tile-t2").width() < 2 * c.width(); }));
    const QPointF again = centre("resize-t2");
    QTest::mousePress(window, Qt::LeftButton, {}, at(again));
    QTest::mouseMove(window, at(QPointF(scene_rect("grid").right() + 4, again.y())));
    EXPECT_EQ(rect(0), (store::Rect{8, 0, 1, 1}));
    QTest::mouseMove(window, at(again + QPointF(1.9 * c.width(), 0)));
    EXPECT_EQ(rect(0), (store::Rect{8, 0, 3, 1}));
    QTest::mouseRelease(window, Qt::LeftButton, {}, at(again + QPointF(1.9 * c.width(), 0)));
    EXPECT_FALSE(tarvo->drag);
}

TEST_F(Wall, ReleaseOutsideTheGridEndsTheDragAtTheNextMoveWithoutASave) {
    ASSERT_NO_FATAL_FAILURE(open_wall());
    const QSizeF c = cell();
    const QPointF start = centre("mover-t1");
    QTest::mousePress(window, Qt::LeftButton, {}, at(start));
    QTest::mouseMove(window, at(start + QPointF(c.width(), c.height())));
    EXPECT_EQ(rect(0), (store::Rect{1, 1, 4, 4}));
    // Out over the header and released there: the grid sees neither.
    const QPointF outside(start.x(), scene_rect("grid").top() - 20);
    QTest::mouseMove(window, at(outside));
    QTest::mouseRelease(window, Qt::LeftButton, {}, at(outside));
    ASSERT_TRUE(tarvo->drag);
    EXPECT_EQ(rect(0), (store::Rect{1, 1, 4, 4}));
    save_now();  // the last step's own save
    // Back over the grid with the button up: the drag ends, nothing saved.
    QTest::mouseMove(window, at(start + QPointF(3 * c.width(), 3 * c.height())));
    EXPECT_TRUE(wait_for([&] { return !tarvo->drag; }));
    EXPECT_FALSE(tarvo->save_pending());
    EXPECT_EQ(rect(0), (store::Rect{1, 1, 4, 4}));
}

TEST_F(Wall, StoredRectanglesOutsideTheGridAreDrawnClampedUntilMoved) {
    store::Store s = three_cameras();
    store::Dashboard d = dashboard("d1", "Casa");
    d.tiles = {tile("t1", "c1", {4000000000u, 10, 0, 30})};
    s.dashboards = {d};
    ASSERT_NO_FATAL_FAILURE(open(saved_and_loaded(s)));
    tarvo->go(Page::dashboard("d1"));
    tarvo->start_edit();
    ASSERT_TRUE(wait_shown("mover-t1"));
    const QRectF g = scene_rect("grid");
    const QRectF t = scene_rect("tile-t1");
    EXPECT_DOUBLE_EQ(t.left(), g.left() + g.width() * 11 / 12);  // w 1 at x 11
    EXPECT_DOUBLE_EQ(t.top(), g.top());                          // h 12 at y 0
    EXPECT_DOUBLE_EQ(t.height(), g.height());
    EXPECT_EQ(dash().tiles[0].rect, (store::Rect{4000000000u, 10, 0, 30}));
    // Moving it stores where it is drawn plus the step.
    const QSizeF c = cell();
    const QPointF start = centre("mover-t1");
    QTest::mousePress(window, Qt::LeftButton, {}, at(start));
    QTest::mouseMove(window, at(start - QPointF(2 * c.width(), 0)));
    QTest::mouseRelease(window, Qt::LeftButton, {}, at(start - QPointF(2 * c.width(), 0)));
    EXPECT_EQ(dash().tiles[0].rect, (store::Rect{9, 0, 1, 12}));
}

TEST_F(Wall, RemoveAndAutoArrange) {
    ASSERT_NO_FATAL_FAILURE(open_wall());
    click("auto");
    EXPECT_EQ(rect(0), (store::Rect{0, 0, 6, 12}));
    EXPECT_EQ(rect(1), (store::Rect{6, 0, 6, 12}));
    EXPECT_TRUE(tarvo->save_pending());
    hover(window, item("tile-t1"));
    click("rm-t1");
    ASSERT_EQ(dash().tiles.size(), 1u);
    EXPECT_EQ(dash().tiles[0].id, "t2");
    EXPECT_FALSE(tarvo->drag);  // the click did not start a move
    EXPECT_TRUE(wait_for([&] { return item("tile-t1") == nullptr; }));
}

TEST_F(Wall, TileMenuChoosesTheQuality) {
    ASSERT_NO_FATAL_FAILURE(open_wall(false));
    const QPoint p = at(centre("tile-t1"));
    QTest::mouseClick(window, Qt::RightButton, {}, p);
    ASSERT_TRUE(tarvo->tile_menu);
    EXPECT_EQ(tarvo->tile_menu->first, "t1");
    EXPECT_EQ(tarvo->tile_menu->second, QPointF(p));
    ASSERT_TRUE(wait_shown("tile-menu"));
    EXPECT_EQ(QQmlProperty::read(item("m-auto"), "marked").toBool(), true);
    EXPECT_EQ(QQmlProperty::read(item("m-main"), "marked").toBool(), false);
    // Every item's text shows whole: the menu is as wide as its longest item.
    for (const char* name : {"m-refresh", "m-auto", "m-main", "m-sub"}) {
        const QString label = QString::fromLatin1(name) + "-label";
        ASSERT_TRUE(item(label)) << name;
        EXPECT_LT(scene_rect(label).right(), scene_rect(name).right()) << name;
        EXPECT_LE(scene_rect(name).right(), scene_rect("tile-menu").right()) << name;
    }
    save_screen(window, "wall-tile-menu");
    click("m-main");
    EXPECT_FALSE(tarvo->tile_menu);
    EXPECT_EQ(dash().tiles[0].quality, store::Quality::Main);
    EXPECT_TRUE(tarvo->save_pending());
    EXPECT_TRUE(wait_gone("tile-menu"));

    // A press outside the menu closes it; the menu stays inside the window.
    const QPoint corner(window->width() - 3, window->height() - 3);
    tarvo->open_tile_menu("t1", corner.x(), corner.y());
    ASSERT_TRUE(wait_shown("tile-menu"));
    const QRectF box = scene_rect("tile-menu");
    EXPECT_LE(box.right(), window->width() - 8 + 0.5);
    EXPECT_LE(box.bottom(), window->height() - 8 + 0.5);
    EXPECT_EQ(QQmlProperty::read(item("m-main"), "marked").toBool(), true);
    QTest::mouseClick(window, Qt::LeftButton, {}, at(centre("tile-t2")));
    EXPECT_TRUE(wait_for([&] { return !tarvo->tile_menu; }));
    EXPECT_TRUE(wait_gone("tile-menu"));
}

TEST_F(Wall, MaximiseAndRestore) {
    ASSERT_NO_FATAL_FAILURE(open_wall(false));
    QTest::mouseDClick(window, Qt::LeftButton, {}, at(centre("tile-t2")));
    EXPECT_EQ(tarvo->maximized, "t2");
    ASSERT_TRUE(wait_shown("max"));
    EXPECT_FALSE(shown("grid"));
    EXPECT_EQ(QQmlProperty::read(item("max-camera"), "text").toString(), "/  Garagem");
    QTest::mouseDClick(window, Qt::LeftButton, {}, at(centre("max")));
    EXPECT_FALSE(tarvo->maximized);
    ASSERT_TRUE(wait_shown("tile-t2"));

    hover(window, item("tile-t1"));
    click("max-t1");
    EXPECT_EQ(tarvo->maximized, "t1");
    ASSERT_TRUE(wait_shown("restore"));
    click("restore");
    EXPECT_FALSE(tarvo->maximized);

    // A maximised tile that is gone shows the wall.
    tarvo->maximize("nope");
    EXPECT_TRUE(wait_shown("grid"));
    EXPECT_FALSE(tarvo->maximized);
}

TEST_F(Wall, BackClosesTheInnermostThingFirst) {
    ASSERT_NO_FATAL_FAILURE(open_wall(false));
    tarvo->open_tile_menu("t1", 100, 100);
    tarvo->maximize("t2");
    tarvo->edit_mode = true;  // not reachable by clicks, but Back must still unwind it in order
    tarvo->picker_open = true;
    tarvo->redraw();
    struct Step { const char* after; std::function<bool()> state; };
    const std::vector<Step> steps = {
        {"menu closed", [&] { return !tarvo->tile_menu && tarvo->picker_open && tarvo->maximized; }},
        {"picker closed", [&] { return !tarvo->picker_open && tarvo->maximized && tarvo->edit_mode; }},
        {"tile restored", [&] { return !tarvo->maximized && tarvo->edit_mode; }},
        {"edit ended", [&] { return !tarvo->edit_mode && tarvo->page == Page::dashboard("d1"); }},
        {"list shown", [&] { return tarvo->page == Page::dashboards(); }},
        {"nothing more", [&] { return tarvo->page == Page::dashboards(); }},
    };
    for (const Step& s : steps) {
        QTest::keyClick(window, Qt::Key_Escape);
        EXPECT_TRUE(s.state()) << s.after;
    }
}

}  // namespace

namespace {

// The keyboard on the dashboards page and the wall: the cards, the wheel,
// the tiles and their menu, the focus ring after a click.
class DashboardKeys : public Dashboards {
protected:
    // `n` dashboards "d1" .. "dn", none a favourite, on the dashboards page.
    void open_list(int n) {
        store::Store s = three_cameras();
        for (int i = 1; i <= n; ++i) s.dashboards.push_back(dashboard("d" + std::to_string(i), "Parede"));
        ASSERT_NO_FATAL_FAILURE(open(saved_and_loaded(s)));
        ASSERT_TRUE(wait_shown("dcard-d1"));
        list = item("dash-list");
        ASSERT_TRUE(list);
    }
    double content_y() { return QQmlProperty::read(list, "contentY").toDouble(); }
    // Whether the whole of the item is in the list's view.
    bool in_view(const QString& name) {
        QQuickItem* it = item(name);
        return it && list->mapRectToScene(list->boundingRect()).contains(scene_rect(name));
    }
    QPoint list_centre() { return tarvo_test::centre(list).toPoint(); }
    // The wall of dashboard "d1", which has no tile.
    void open_empty_wall() {
        store::Store s = three_cameras();
        s.dashboards = {dashboard("d1", "Casa")};
        ASSERT_NO_FATAL_FAILURE(open(saved_and_loaded(s)));
        tarvo->go(Page::dashboard("d1"));
        ASSERT_TRUE(wait_shown("empty-add"));
    }

    QQuickItem* list = nullptr;
};

// On a card, the arrows go to the next card their way, Home and End to the
// first and last, Page Down and Page Up a view further: the focus moves with
// its ring, and the list scrolls to show the card that has it.
TEST_F(DashboardKeys, TheKeysWalkTheCardsAndTheListFollows) {
    ASSERT_NO_FATAL_FAILURE(open_list(60));
    const int columns = QQmlProperty::read(item("all"), "columns").toInt();
    ASSERT_GE(columns, 2);
    auto card = [](int n) { return QString("dcard-d%1").arg(n); };
    ASSERT_TRUE(tab_to(card(1)));

    struct Step {
        unsigned key;
        int to;
    };
    const Step steps[] = {{xk::right, 2},           {xk::down, 2 + columns}, {xk::left, 1 + columns},
                          {xk::up, 1},              {xk::up, 1},             {xk::left, 1},
                          {xk::end, 60},            {xk::right, 60},         {xk::home, 1}};
    for (const Step& s : steps) {
        ASSERT_TRUE(key_to(s.key, card(s.to))) << s.to << ", on " << focused().toStdString();
        EXPECT_TRUE(wait_for([&] { return in_view(card(s.to)); })) << s.to;
    }
    EXPECT_EQ(content_y(), 0);

    // Down, row after row: the card below the view comes into it.
    int at = 1;
    while (in_view(card(at + columns))) {
        ASSERT_TRUE(key_to(xk::down, card(at + columns)));
        at += columns;
    }
    EXPECT_EQ(content_y(), 0);
    ASSERT_TRUE(key_to(xk::down, card(at + columns)));
    EXPECT_TRUE(wait_for([&] { return in_view(card(at + columns)); }));
    EXPECT_GT(content_y(), 0);

    // Page Down lands a view's rows further down, in the same column, on a
    // card that was out of view; Page Up comes back.
    ASSERT_TRUE(key_to(xk::home, card(1)));
    ASSERT_TRUE(wait_for([&] { return content_y() == 0; }));
    x_key(window, xk::page_down);
    ASSERT_TRUE(wait_for([&] { return focused() != card(1) && ringed(focused()); })) << focused().toStdString();
    const int landed = focused().mid(QString("dcard-d").size()).toInt();
    EXPECT_GE(landed, at + columns) << "not a view further";
    EXPECT_EQ((landed - 1) % columns, 0);
    EXPECT_TRUE(in_view(focused()));
    EXPECT_GT(content_y(), 0);
    ASSERT_TRUE(key_to(xk::page_up, card(1)));
    EXPECT_TRUE(wait_for([&] { return content_y() == 0; }));
    // End scrolls the list to its very end.
    ASSERT_TRUE(key_to(xk::end, card(60)));
    EXPECT_TRUE(wait_for([&] {
        return content_y() ==
               QQmlProperty::read(list, "contentHeight").toDouble() - list->height();
    })) << content_y();
}

// The current card scrolled away by the wheel is let go; Tab comes back to
// it, brought into view, and its star follows it.
TEST_F(DashboardKeys, TabBringsTheCurrentCardBackIntoView) {
    ASSERT_NO_FATAL_FAILURE(open_list(60));
    ASSERT_TRUE(tab_to("dcard-d1"));
    ASSERT_TRUE(key_to(xk::right, "dcard-d2"));
    ASSERT_TRUE(tab_to("new-dash", false));
    for (int n = 0; n < 30; ++n) wheel(window, list_centre(), -1);
    ASSERT_TRUE(wait_for([&] { return !item("dcard-d2"); }));
    ASSERT_TRUE(tab());
    EXPECT_TRUE(wait_for([&] { return ringed("dcard-d2") && in_view("dcard-d2"); })) << focused().toStdString();
    ASSERT_TRUE(tab());
    EXPECT_EQ(focused(), "star-d2");
    x_key(window, xk::space);
    EXPECT_TRUE(wait_for([&] { return dash(1).favorite; }));
    EXPECT_EQ(tarvo->page, Page::dashboards());
}

// One wheel notch scrolls the list by the desktop's wheel step (lines of
// 20 px); quick notches add up step by step, with nothing after them; a
// touchpad's pixels move it by those pixels.
TEST_F(DashboardKeys, TheWheelScrollsByStepsWithoutMomentum) {
    ASSERT_NO_FATAL_FAILURE(open_list(60));
    const double step = QGuiApplication::styleHints()->wheelScrollLines() * 20.0;
    auto settled = [&](double y) {
        // Two frames drawn: a flick would have moved it by then.
        return wait_for_layout(window) && wait_for_layout(window) && content_y() == y &&
               !QQmlProperty::read(list, "moving").toBool();
    };
    wheel(window, list_centre(), -1);
    EXPECT_TRUE(settled(step)) << content_y();
    for (int n = 0; n < 5; ++n) wheel(window, list_centre(), -1);
    EXPECT_TRUE(settled(6 * step)) << content_y();
    wheel(window, list_centre(), 1);
    EXPECT_TRUE(settled(5 * step)) << content_y();
    wheel_pixels(window, list_centre(), QPoint(0, -37));
    EXPECT_TRUE(settled(5 * step + 37)) << content_y();
    // It stops at the top.
    for (int n = 0; n < 20; ++n) wheel(window, list_centre(), 1);
    EXPECT_TRUE(settled(0)) << content_y();
}

// A button that Tab reached and the mouse then clicked opens the picker;
// as that closes the focus comes back to the button without the ring.
TEST_F(DashboardKeys, AClickAfterTabGivesTheFocusBackWithoutTheRing) {
    ASSERT_NO_FATAL_FAILURE(open_empty_wall());
    ASSERT_TRUE(tab_to("empty-add"));
    ASSERT_TRUE(ringed("empty-add"));
    click("empty-add");
    ASSERT_TRUE(wait_for([&] { return focused() == "picker"; })) << focused().toStdString();
    x_key(window, xk::escape);
    ASSERT_TRUE(wait_for([&] { return !tarvo->picker_open && focused() == "empty-add"; }))
        << focused().toStdString();
    EXPECT_FALSE(ringed("empty-add"));
}

// Tab reaches each tile and then its maximise button, which shows while the
// keyboard is on the tile; the menu key opens the tile menu on its first
// item, the arrows and Return choose, Escape closes it, and the focus is on
// the tile again; Return maximises the tile.
TEST_F(Wall, TilesAndTheirMenuWorkWithTheKeyboard) {
    ASSERT_NO_FATAL_FAILURE(open_wall(false));
    QTest::mouseMove(window, QPoint(2, window->height() - 2));  // the pointer away from the tiles
    EXPECT_FALSE(shown("max-t1"));

    ASSERT_TRUE(tab_to("tile-t1"));
    EXPECT_TRUE(ringed("tile-t1"));
    EXPECT_TRUE(wait_shown("max-t1"));
    EXPECT_FALSE(shown("max-t2"));
    ASSERT_TRUE(tab());
    EXPECT_EQ(focused(), "max-t1");
    ASSERT_TRUE(tab());
    EXPECT_EQ(focused(), "tile-t2");
    EXPECT_TRUE(wait_gone("max-t1"));

    x_key(window, xk::menu);
    ASSERT_TRUE(wait_for([&] { return ringed("m-refresh"); })) << focused().toStdString();
    ASSERT_TRUE(key_to(xk::down, "m-auto"));
    ASSERT_TRUE(key_to(xk::down, "m-main"));
    x_key(window, xk::ret);
    ASSERT_TRUE(wait_for([&] { return !tarvo->tile_menu && ringed("tile-t2"); })) << focused().toStdString();
    EXPECT_EQ(dash().tiles[1].quality, store::Quality::Main);

    x_key(window, xk::menu);
    ASSERT_TRUE(wait_for([&] { return ringed("m-refresh"); }));
    ASSERT_TRUE(key_to(xk::end, "m-sub"));
    x_key(window, xk::escape);
    ASSERT_TRUE(wait_for([&] { return !tarvo->tile_menu && ringed("tile-t2"); })) << focused().toStdString();
    EXPECT_EQ(dash().tiles[1].quality, store::Quality::Main);

    x_key(window, xk::ret);
    EXPECT_TRUE(wait_for([&] { return tarvo->maximized == std::optional<std::string>("t2"); }));
    x_key(window, xk::escape);
    EXPECT_TRUE(wait_for([&] { return !tarvo->maximized && shown("tile-t2"); }));
}

}  // namespace
