/*
 * decode_picture() wraps a request in a job shared by the ticket and the worker's queue; the
 * thread takes jobs from the front, decodes them and calls `wake`, which brings the image to the
 * caller's callback. The mutex guards the queue and `stopping_`, while the atomics `quit_` and
 * `dropped` let a running decode be given up without it. The thread starts with the first push,
 * and after stop() no further job is taken.
 */
#include "app/picture_worker.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include <QCoreApplication>

#include "app/jpeg_decode.h"
#include "platform/bridge/bridge.h"
#include "platform/log.h"

namespace app {

namespace {

class Worker {
public:
    void push(std::shared_ptr<detail::PictureJob> job) {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        if (!thread_.joinable()) start();
        // Jobs dropped while waiting are swept out here, so quickly replaced tickets do not pile
        // up in the queue.
        std::erase_if(queue_, [](const auto& j) { return j->dropped.load(); });
        queue_.push_back(std::move(job));
        wake_.notify_one();
    }

    // Gives up the decode in progress and what is queued, and waits for the
    // thread, which ends at the decode's next row of blocks.
    void stop() {
        {
            // Set under the lock, so the thread cannot check its condition, miss the change and
            // then sleep through the notify.
            std::lock_guard lock(mutex_);
            stopping_ = true;
            quit_ = true;
        }
        wake_.notify_all();
        // Joined without the lock, because run() needs the mutex to see `stopping_`. The second of
        // the two calls at exit finds nothing joinable.
        if (thread_.joinable()) thread_.join();
    }

private:
    void start() {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error& e) {
            stopping_ = true;
            tarvo::log::logger("tarvo::app")->error("imagens: sem thread para decodificá-las: {}", e.what());
            return;
        }
        // The application's end stops the thread before anything it would
        // hand a picture to is gone.
        qAddPostRoutine([] { instance().stop(); });
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, [] { instance().stop(); });
    }

    void run() {
        pthread_setname_np(pthread_self(), "tarvo-pictures");
        for (;;) {
            std::shared_ptr<detail::PictureJob> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
                if (stopping_) return;
                job = std::move(queue_.front());
                queue_.pop_front();
            }
            if (job->dropped) continue;
            // Decoded outside the lock, so a push from the UI thread never waits for a picture.
            auto image = decode_jpeg(job->path, job->bound, [&] { return quit_.load() || job->dropped.load(); });
            if (quit_) return;
            if (job->dropped) continue;
            // A failed decode leaves the image null but still wakes the caller, which can then
            // report the error.
            if (image) job->image = std::move(*image);
            job->wake();
        }
    }

public:
    static Worker& instance() {
        // Never destroyed: the post routine stops its thread.
        static Worker* worker = new Worker();
        return *worker;
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<detail::PictureJob>> queue_;
    bool stopping_ = false;
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

}  // namespace

PictureTicket& PictureTicket::operator=(PictureTicket&& other) noexcept {
    if (this != &other) {
        // Moving the pointer alone would not cancel the old job, since the queue or the thread may
        // still hold it; the flag does.
        drop();
        job_ = std::move(other.job_);
    }
    return *this;
}

void PictureTicket::drop() {
    if (job_) job_->dropped = true;
    job_.reset();
}

PictureTicket decode_picture(QObject* context, std::filesystem::path path, QSize bound,
                             std::function<void(QImage)> done) {
    auto job = std::make_shared<detail::PictureJob>();
    job->path = std::move(path);
    job->bound = bound;
    // The job owns `wake`, so a shared pointer captured here would form a cycle and the job would
    // never be freed.
    job->wake = tarvo::bridge::waker(context, [weak = std::weak_ptr(job), done = std::move(done)] {
        auto job = weak.lock();
        if (!job || job->dropped || job->delivered) return;
        job->delivered = true;
        done(std::move(job->image));
    });
    Worker::instance().push(job);
    return PictureTicket(std::move(job));
}

}  // namespace app
