/*
 * Feeds literal inputs to the functions that decide what a video view shows (failure text, zoom
 * badge, drawn aspect, overlay and colour matrix) and compares the results with literal answers.
 * Nothing here needs a window, a stream or a running event loop. The larger tests walk a table of
 * cases and stream part of the row into the expectation, so that a failure names its row. The
 * overlay table also goes through the failure wording, so a change to the login message has to be
 * made in both tests.
 */
#include "video/overlay.h"

#include <QList>
#include <gtest/gtest.h>

#include "video/colour.h"

namespace video {
namespace {

TEST(FailureMessage, FirstLineOrTheLoginMessage) {
    const QString login = QStringLiteral("Usuário ou senha inválidos");
    // Only the first line decides: the 404 row has a 401 after the line break and must not turn
    // into the login message. The carriage return goes only where it ends the line, and the match
    // on "unauthorized" ignores case.
    struct Case {
        std::string text;
        QString want;
    } cases[] = {
        {"RTSP DESCRIBE: 401 Unauthorized", login},
        {"RTSP DESCRIBE: status 401", login},
        {"servidor disse UNAUTHORIZED", login},
        {"servidor disse unAuthorized", login},
        {"RTSP DESCRIBE: 404 Not Found\n401 depois", QStringLiteral("RTSP DESCRIBE: 404 Not Found")},
        {"primeira linha\r\nsegunda", QStringLiteral("primeira linha")},
        {"um \r no meio", QStringLiteral("um \r no meio")},
        {"", QString()},
        {"\nsó a segunda", QString()},
        {"timeout no DESCRIBE: deadline has elapsed", QStringLiteral("timeout no DESCRIBE: deadline has elapsed")},
    };
    for (const Case& c : cases) EXPECT_EQ(failure_message(c.text), c.want) << c.text;
}

TEST(FailureMessage, CutsAt90Characters) {
    // Multi-byte characters count once each.
    std::string ninety;
    // Each round adds two characters in four UTF-8 bytes, so 45 rounds make 90 characters in 180
    // bytes. A limit counted in bytes would cut this text.
    for (int i = 0; i < 45; ++i) ninety += "çã";
    EXPECT_EQ(failure_message(ninety), QString::fromUtf8(ninety.c_str()));
    const std::string ninety_one = ninety + "x";
    // The ellipsis comes on top of the 90 characters kept, so a cut message is 91 long.
    EXPECT_EQ(failure_message(ninety_one), QString::fromUtf8(ninety.c_str()) + QStringLiteral("…"));
    // Characters outside the basic plane count once too.
    std::string emoji;
    for (int i = 0; i < 91; ++i) emoji += "\xF0\x9F\x93\xB7";  // U+1F4F7
    const QString cut = failure_message(emoji);
    // Counted in code points, since each of these characters takes two UTF-16 units in a QString:
    // size() would give 2 * 90 + 1 = 181.
    EXPECT_EQ(cut.toUcs4().size(), 91);  // 90 and the ellipsis
    EXPECT_TRUE(cut.endsWith(QStringLiteral("…")));
}

TEST(FailureMessage, InvalidUtf8IsShownNotBroken) {
    // The length is 5 + 2 + 4 bytes. What stands in for the two invalid bytes is left open; only
    // the text on both sides has to survive.
    const QString m = failure_message(std::string("erro \xFF\xFE fim", 11));
    EXPECT_TRUE(m.startsWith(QStringLiteral("erro ")));
    EXPECT_TRUE(m.endsWith(QStringLiteral(" fim")));
}

TEST(BadgeText, OneDecimalThenTheResetMark) {
    EXPECT_EQ(badge_text(2.0f), QStringLiteral("2.0x  ✕"));
    EXPECT_EQ(badge_text(1.5f), QStringLiteral("1.5x  ✕"));
    EXPECT_EQ(badge_text(7.59375f), QStringLiteral("7.6x  ✕"));
    EXPECT_EQ(badge_text(8.0f), QStringLiteral("8.0x  ✕"));
    EXPECT_EQ(badge_text(1.15f), QStringLiteral("1.1x  ✕"));  // 1.14999998 in single precision
}

TEST(PictureAspect, SubStreamsNarrowerThan3To2AreShownAt16To9) {
    // 704 / 480 is about 1.47, below 1.5, so the sub stream is widened while the main stream on
    // the next line keeps its own shape.
    EXPECT_FLOAT_EQ(*picture_aspect(704, 480, store::Quality::Sub), 16.0f / 9);
    EXPECT_FLOAT_EQ(*picture_aspect(704, 480, store::Quality::Main), 704.0f / 480);
    EXPECT_FLOAT_EQ(*picture_aspect(640, 480, store::Quality::Sub), 16.0f / 9);
    EXPECT_FLOAT_EQ(*picture_aspect(720, 480, store::Quality::Sub), 1.5f);  // not below 1.5
    EXPECT_FLOAT_EQ(*picture_aspect(1920, 1080, store::Quality::Main), 16.0f / 9);
    EXPECT_FLOAT_EQ(*picture_aspect(480, 640, store::Quality::Main), 0.75f);
    // A height of zero has no aspect and gives an empty optional, which is why callers must test
    // the result before dereferencing it.
    EXPECT_FALSE(picture_aspect(640, 0, store::Quality::Main));
    EXPECT_FALSE(aspect_changed(1.777f, 1.78f));
    // Just under a difference of 0.01, which still counts as the same aspect.
    EXPECT_FALSE(aspect_changed(16.0f / 9, 16.0f / 9 + 0.0099f));
    EXPECT_TRUE(aspect_changed(16.0f / 9, 4.0f / 3));
}

TEST(Overlay, TextsIconsAndOpacity) {
    struct Case {
        // Empty stands for a view that has no stream at all. With a status, the picture flag only
        // changes the opacity: 0.4 over a picture, 1.0 without one.
        std::optional<stream::Status> status;
        bool picture;
        bool shown;
        const char* icon;
        const char* message;
        double opacity;
    } cases[] = {
        {std::nullopt, false, true, "video-off", "Câmera removida", 1.0},
        {stream::Status::connecting(), false, true, "loader-circle", "Conectando…", 1.0},
        {stream::Status::connecting(), true, true, "loader-circle", "Conectando…", 0.4},
        {stream::Status::failed("RTSP DESCRIBE: 401 Unauthorized"), false, true, "video-off",
         "Usuário ou senha inválidos", 1.0},
        {stream::Status::failed("conexão recusada"), true, true, "video-off", "conexão recusada", 0.4},
        {stream::Status::playing(), true, false, "", "", 1.0},
    };
    for (const Case& c : cases) {
        Overlay o = overlay(c.status, c.picture);
        EXPECT_EQ(o.shown, c.shown) << c.message;
        // A hidden overlay has nothing more to compare, so the other columns of such a row are not
        // checked.
        if (!c.shown) continue;
        EXPECT_EQ(o.icon, QString::fromUtf8(c.icon));
        EXPECT_EQ(o.message, QString::fromUtf8(c.message));
        EXPECT_DOUBLE_EQ(o.opacity, c.opacity) << c.message;
    }
}

// (Y', Cb, Cr) samples in 0..255 through the matrix, back to 0..255.
std::array<float, 3> to_rgb(const std::array<float, 16>& m, float y, float u, float v) {
    // The fourth component is 1 so that the last column of the matrix adds its offsets.
    const float in[4] = {y / 255, u / 255, v / 255, 1};
    std::array<float, 3> out{};
    for (int r = 0; r < 3; ++r) {
        float s = 0;
        // The matrix is stored column by column: the red row is made of m[0], m[4], m[8] and
        // m[12].
        for (int c = 0; c < 4; ++c) s += m[c * 4 + r] * in[c];
        out[r] = s * 255;
    }
    return out;
}

TEST(Colour, MatricesForRangeAndCoefficients) {
    struct Case {
        Coefficients k;
        bool full;
        float y, u, v;
        float r, g, b;
    } cases[] = {
        {Coefficients::bt601, false, 16, 128, 128, 0, 0, 0},
        {Coefficients::bt601, false, 235, 128, 128, 255, 255, 255},
        {Coefficients::bt601, false, 81, 90, 240, 255, 0, 0},
        {Coefficients::bt601, false, 145, 54, 34, 0, 255, 0},
        {Coefficients::bt601, false, 41, 240, 110, 0, 0, 255},
        {Coefficients::bt601, true, 0, 128, 128, 0, 0, 0},
        {Coefficients::bt601, true, 255, 128, 128, 255, 255, 255},
        {Coefficients::bt601, true, 76, 85, 255, 255, 0, 0},
        {Coefficients::bt709, false, 63, 102, 240, 255, 0, 0},
        {Coefficients::bt709, false, 32, 240, 118, 0, 0, 255},
        {Coefficients::bt709, true, 54, 99, 255, 255, 0, 0},
    };
    for (const Case& c : cases) {
        auto rgb = to_rgb(yuv_to_rgb(c.k, c.full), c.y, c.u, c.v);
        // The samples in the table are whole numbers, so the way back is not exact: limited-range
        // BT.601 red has Y' = 16 + 219 * 0.299 = 81.48, entered as 81.
        EXPECT_NEAR(rgb[0], c.r, 2.5) << c.y << " " << c.u << " " << c.v;
        EXPECT_NEAR(rgb[1], c.g, 2.5) << c.y << " " << c.u << " " << c.v;
        EXPECT_NEAR(rgb[2], c.b, 2.5) << c.y << " " << c.u << " " << c.v;
    }
    // A colour space named by the stream wins over the height. Only an unspecified one is chosen
    // by height, with 480 lines giving BT.601 and 720 giving BT.709.
    EXPECT_EQ(coefficients(AVCOL_SPC_BT709, 480), Coefficients::bt709);
    EXPECT_EQ(coefficients(AVCOL_SPC_SMPTE170M, 1080), Coefficients::bt601);
    EXPECT_EQ(coefficients(AVCOL_SPC_UNSPECIFIED, 480), Coefficients::bt601);
    EXPECT_EQ(coefficients(AVCOL_SPC_UNSPECIFIED, 720), Coefficients::bt709);
}

}  // namespace
}  // namespace video
