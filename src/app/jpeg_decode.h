// JPEG files decoded on libjpeg at the size they are drawn at, for the
// device pictures the window shows (thumbnails, event snapshots). The
// decoder scales while it decodes, so a large picture costs a fraction of
// its full size in memory and work, and asks a stop test between rows of
// blocks, so a picture of many scans can be given up at any moment.
//
//   std::atomic<bool> quit{false};
//   tarvo::Result<QImage> image = app::decode_jpeg(path, {640, 640}, [&] { return quit.load(); });
//
// Safe on any thread; it touches nothing but the file and its own memory.
#pragma once

#include <filesystem>
#include <functional>

#include <QImage>
#include <QSize>

#include "platform/result.h"

namespace app {

// The JPEG at `path` within `bound` (aspect ratio kept, never enlarged; an
// empty bound is the picture's own size), as Format_RGB32. An error for a
// file that cannot be opened, that is no JPEG libjpeg reads, whose size and
// components tarvo::check_picture refuses, or when `stop()` said true.
tarvo::Result<QImage> decode_jpeg(const std::filesystem::path& path, QSize bound,
                                  const std::function<bool()>& stop);

}  // namespace app
