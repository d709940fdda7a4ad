// The one thread that decodes the device pictures the window shows (the
// dashboards' thumbnails, the events' snapshots): one at a time, in the
// order asked, each within its bound (jpeg_decode.h). No picture is decoded
// on the UI thread or the render thread, and only one costs memory at a
// time. The picture comes back on the UI thread through the bridge.
//
// Dropping (or replacing) the ticket gives its picture up, also halfway
// through its decode. When the application ends, the decode in progress is
// given up and the thread ends within a row of blocks: quitting never waits
// for a picture.
//
//   ticket_ = app::decode_picture(this, path, {640, 640}, [this](QImage image) {
//       picture_ = std::move(image);   // null: the file is no picture it can read
//       update();
//   });
//   ticket_ = {};                      // not wanted any more
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>

#include <QImage>
#include <QObject>
#include <QSize>

namespace app {

namespace detail {

// One picture asked for; shared by its ticket and the worker.
struct PictureJob {
    std::filesystem::path path;
    QSize bound;
    std::atomic<bool> dropped{false};
    QImage image;                // written by the worker before `wake`
    std::function<void()> wake;  // hands `image` to the UI thread
    bool delivered = false;      // UI thread only
};

}  // namespace detail

class PictureTicket {
public:
    PictureTicket() = default;
    explicit PictureTicket(std::shared_ptr<detail::PictureJob> job) : job_(std::move(job)) {}
    PictureTicket(PictureTicket&& other) noexcept = default;
    PictureTicket& operator=(PictureTicket&& other) noexcept;
    PictureTicket(const PictureTicket&) = delete;
    PictureTicket& operator=(const PictureTicket&) = delete;
    ~PictureTicket() { drop(); }

    // Whether it asks for a picture that has not arrived yet.
    bool pending() const { return job_ && !job_->delivered; }

private:
    void drop();
    std::shared_ptr<detail::PictureJob> job_;
};

// Asks for the JPEG at `path` decoded within `bound` (aspect ratio kept,
// never enlarged) after the pictures asked before it. `done(image)` runs
// on the UI thread with it, a null image for a file that is no picture it
// can read, unless the ticket was dropped or `context` is gone by then.
// Call on the UI thread.
[[nodiscard]] PictureTicket decode_picture(QObject* context, std::filesystem::path path, QSize bound,
                                           std::function<void(QImage)> done);

}  // namespace app
