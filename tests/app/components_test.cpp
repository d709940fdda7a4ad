// The components layer in a real window: a gallery of buttons and inputs.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlProperty>
#include <QTest>

#include "app/shell/ui.h"
#include "ui_support.h"

using namespace tarvo_test;

namespace {

// Opens a QML gallery in a real window, sends it mouse and key input, and checks the items'
// properties and the pixels on screen. Each test gets its own engine and window from SetUp, so
// click counts, typed text and focus don't carry over. Tests look items up by name under the
// window and then act on them or read them.
class Components : public ::testing::Test {
protected:
    void SetUp() override {
        qt_app();
        engine = std::make_unique<QQmlApplicationEngine>();
        app::init_engine(*engine);
        engine->load(QUrl::fromLocalFile(TARVO_SOURCE_DIR "/tests/app/Gallery.qml"));
        // A QML file that fails to load leaves no root object, so a broken gallery stops the test
        // here.
        ASSERT_FALSE(engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
        ASSERT_NE(window, nullptr);
        app::show_window(window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    int clicks() { return QQmlProperty::read(find(window, "clicks"), "n").toInt(); }

    std::unique_ptr<QQmlApplicationEngine> engine;
    // Owned by the engine, which destroys its root objects; valid only while the engine lives.
    QQuickWindow* window = nullptr;
};

TEST_F(Components, WindowHasItsMeasures) {
    EXPECT_EQ(window->title(), "Tarvo");
    EXPECT_EQ(window->minimumSize(), QSize(900, 560));
    EXPECT_EQ(window->size(), QSize(1440, 900));
}

TEST_F(Components, ButtonsClickUnlessDisabledOrLoading) {
    click(window, find(window, "b-primary"));
    EXPECT_EQ(clicks(), 1);
    click(window, find(window, "b-disabled"));
    click(window, find(window, "b-loading"));
    // Still 1, not 3: one check covers both clicks, since either being counted would raise the
    // total.
    EXPECT_EQ(clicks(), 1);
}

TEST_F(Components, ButtonSizesAndIconOnlyButtonsAreSquare) {
    struct Case { const char* id; qreal height; bool square; };
    for (auto c : {Case{"b-ghost", 28, true}, Case{"b-danger", 20, true},
                   Case{"b-primary", 28, false}, Case{"b-medium", 32, false}}) {
        QQuickItem* b = find(window, c.id);
        ASSERT_NE(b, nullptr) << c.id;
        EXPECT_EQ(b->height(), c.height) << c.id;
        // Compared with the flag both ways, so a labelled button that turns out square fails too.
        EXPECT_EQ(b->width() == b->height(), c.square) << c.id;
    }
}

TEST_F(Components, PrimaryButtonIsAccentGreenWithWhiteLabel) {
    QQuickItem* b = find(window, "b-medium");
    QImage img = save_screen(window, "components");
    const QPoint corner = b->mapToScene(QPointF(4, b->height() / 2)).toPoint();
    EXPECT_EQ(QColor(img.pixel(corner)).name(), "#3fa776");
    // The label is white text: some pixel of the button is (near) white.
    bool white = false;
    const QRectF r = b->mapRectToScene(QRectF(0, 0, b->width(), b->height()));
    for (int y = int(r.top()); y < int(r.bottom()) && !white; ++y)
        for (int x = int(r.left()); x < int(r.right()) && !white; ++x)
            white = QColor(img.pixel(x, y)).lightness() > 240;
    EXPECT_TRUE(white);
}

TEST_F(Components, GhostButtonShowsItsTooltipOnHover) {
    hover(window, find(window, "b-ghost"));
    EXPECT_TRUE(wait_for([&] {
        for (QObject* o : window->findChildren<QObject*>())
            if (o->property("text").toString() == "Mostrar/ocultar barra lateral" &&
                o->inherits("QQuickToolTip") && o->property("visible").toBool())
                return true;
        return false;
    }));
}

TEST_F(Components, MaskedInputHidesTheText) {
    for (const char* id : {"i-plain", "i-masked"}) {
        QQuickItem* input = find(window, id);
        click(window, input);
        for (QChar c : QString("abc1")) QTest::keyClick(window, c.toLatin1());
        EXPECT_EQ(input->property("text").toString(), "abc1") << id;
    }
    EXPECT_EQ(find(window, "i-plain")->property("displayText").toString(), "abc1");
    // Only what is displayed differs; the loop above found the real text in both inputs.
    EXPECT_NE(find(window, "i-masked")->property("displayText").toString(), "abc1");
}

// Neither typing nor pasting takes an input past 1,000 characters.
TEST_F(Components, InputsTakeAtMost1000Characters) {
    for (const char* id : {"i-plain", "i-masked"}) {
        QQuickItem* input = find(window, id);
        click(window, input);
        // U+00E9 takes two bytes in UTF-8, so a limit counted in bytes would keep only 500 of them
        // and fail.
        QGuiApplication::clipboard()->setText(QString(1500, QChar(0x00e9)));
        QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(input->property("text").toString(), QString(1000, QChar(0x00e9))) << id;
        // The input is already full, so this key must leave the length at 1,000.
        QTest::keyClick(window, 'x');
        EXPECT_EQ(input->property("text").toString().size(), 1000) << id;
    }
}

}  // namespace
