// Picture files of the sizes and shapes a device may send, and the checks
// of how the window draws one through a DevicePicture item.
//
//   tarvo_test::write_jpeg(path, {5600, 5600});
//   ... once the item's status is Ready (1):
//   tarvo_test::expect_bounded_cover(item, {5600, 5600}, 320);
#pragma once

#include <filesystem>

#include <QColor>
#include <QQuickItem>
#include <QRectF>
#include <QSize>

namespace tarvo_test {

// A JPEG of one colour; a 5600 x 5600 one takes about 120 KB.
void write_jpeg(const std::filesystem::path& path, QSize size, QColor colour = QColor(Qt::red));

// `picture`, a loaded DevicePicture showing a picture of `original`
// pixels, drawn in boxes whose longest side is at most `largest_side`:
// decoded within twice that side at the window's pixel ratio and never
// enlarged; drawn centred over its whole box, aspect ratio kept; and, for
// a shape from 1:2 to 2:1, from at least as many pixels as it covers.
void expect_bounded_cover(QQuickItem* picture, QSize original, double largest_side);
// The same for a picture drawn without an item of its own: decoded at
// `decoded` pixels and drawn at `drawn` to cover `box`, at pixel ratio `dpr`.
void expect_bounded_cover(QRectF box, QSizeF decoded, QRectF drawn, double dpr, QSize original,
                          double largest_side);

}  // namespace tarvo_test
