/*
 * Exercises a counted picture reference, Frame, and the slot that holds the latest one together
 * with a status and a change counter. The reference count of a picture's luma buffer is the main
 * probe: each test knows who should hold a reference at that point, so a leaked or doubly released
 * one shows up as a wrong number. Change notification is tested in two forms, coroutines awaiting
 * a receiver on an io_context and callbacks run by the raising thread. The last test sets two
 * writers against a reader and predicts the final counter and the final holder by arithmetic.
 */
#include "stream/types/frame_slot.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/detached.hpp>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
}

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using stream::Frame;
using stream::FrameSlot;
using stream::Status;

// A real decoded-picture-like frame: allocated NV12 buffers, Y filled with `y`.
struct AvFrame {
    // Format, width and height must be set before av_frame_get_buffer, which sizes the planes from
    // them. Only luma is filled, so tests may look at plane 0 but not at the chroma values.
    explicit AvFrame(int width = 64, int height = 48, std::uint8_t y = 100) : f(av_frame_alloc()) {
        f->format = AV_PIX_FMT_NV12;
        f->width = width;
        f->height = height;
        if (av_frame_get_buffer(f, 0) < 0) throw std::bad_alloc();
        // Rows are linesize bytes apart, which may be more than width because of alignment
        // padding, so each row is filled on its own.
        for (int r = 0; r < height; ++r) std::fill_n(f->data[0] + r * f->linesize[0], width, y);
    }
    ~AvFrame() { av_frame_free(&f); }
    // References to the picture's luma buffer, this one included.
    int refs() const { return av_buffer_get_ref_count(f->buf[0]); }
    // The optional is dereferenced unchecked; this holds because the constructor either allocated
    // the buffers or threw.
    Frame frame() const { return *Frame::ref(f); }
    AVFrame* f;
};

// The expected count runs 1 (src alone), 2 with a, 3 with b, still 3 after the move and the
// assignment, 2 once a is reset, and 1 when the block ends.
TEST(Frame, CopiesCountReferencesAndNeverCopyPixels) {
    AvFrame src(32, 16, 77);
    {
        auto a = Frame::ref(src.f);
        ASSERT_TRUE(a);
        EXPECT_EQ(src.refs(), 2);
        EXPECT_EQ(a->width(), 32);
        EXPECT_EQ(a->height(), 16);
        EXPECT_EQ(a->format(), AV_PIX_FMT_NV12);
        // NV12 has two planes: full luma and one of interleaved chroma.
        EXPECT_EQ(a->planes(), 2);
        EXPECT_EQ(a->data(0), src.f->data[0]) << "same pixels, not a copy";
        EXPECT_EQ(a->stride(0), src.f->linesize[0]);
        EXPECT_EQ(a->data(0)[0], 77);

        Frame b = *a;  // copy: one more reference
        EXPECT_EQ(src.refs(), 3);
        Frame c = std::move(b);  // move: the same reference changes hands
        EXPECT_EQ(src.refs(), 3);
        c = *a;  // assigning drops the old reference and takes a new one
        EXPECT_EQ(src.refs(), 3);
        a.reset();
        EXPECT_EQ(src.refs(), 2);
    }
    // The block's end destroyed c and also the moved-from b; a count of 1 shows that b had nothing
    // left to release.
    EXPECT_EQ(src.refs(), 1);
}

// The clone is a second AVFrame on the same buffers, hence the count of 2. Adopting leaves it at
// 2, and the end of the block brings it to 1, so the test must not free `owned` itself.
TEST(Frame, AdoptTakesOverOneReference) {
    AvFrame src;
    AVFrame* owned = av_frame_clone(src.f);
    EXPECT_EQ(src.refs(), 2);
    {
        auto f = Frame::adopt(owned);
        ASSERT_TRUE(f);
        EXPECT_EQ(src.refs(), 2);
    }
    EXPECT_EQ(src.refs(), 1);
    EXPECT_FALSE(Frame::adopt(nullptr));
    EXPECT_FALSE(Frame::adopt(av_frame_alloc())) << "a frame without picture data";
    EXPECT_FALSE(Frame::ref(nullptr));
}

TEST(FrameSlot, StartsConnectingEmptyAtZero) {
    FrameSlot slot;
    EXPECT_EQ(slot.status(), Status::connecting());
    EXPECT_FALSE(slot.latest());
    EXPECT_EQ(slot.counter(), 0u);
}

// The counter moves only when the status differs from the stored one.
TEST(FrameSlot, StatusChangesRaiseTheCounter) {
    struct Case {
        const char* name;
        std::vector<Status> sets;
        std::uint64_t counter;
    };
    const std::vector<Case> cases = {
        {"connecting again", {Status::connecting()}, 0},
        {"playing for every frame", {Status::playing(), Status::playing(), Status::playing()}, 1},
        {"two failure texts", {Status::failed("a"), Status::failed("b")}, 2},
        {"same failure twice", {Status::failed("a"), Status::failed("a")}, 1},
        {"failure with empty text", {Status::failed("")}, 1},
        {"a full attempt cycle", {Status::playing(), Status::failed("x"), Status::connecting(), Status::playing()}, 4},
    };
    for (const auto& c : cases) {
        // Each case needs a fresh slot, since it counts from zero and from the connecting status.
        // That is why setting connecting first gives 0, while the full cycle changes the status at
        // each of its four steps and gives 4.
        FrameSlot slot;
        for (const auto& s : c.sets) slot.set_status(s);
        EXPECT_EQ(slot.counter(), c.counter) << c.name;
        EXPECT_EQ(slot.status(), c.sets.back()) << c.name;
    }
    EXPECT_EQ(Status::failed("a").text(), "a");
    EXPECT_TRUE(Status::failed("").is_failed());
    // The kind takes part in the comparison, so a failure without text is still not mistaken for
    // another status.
    EXPECT_NE(Status::failed(""), Status::connecting());
}

TEST(FrameSlot, StoringReleasesThePreviousPictureOnce) {
    AvFrame first(64, 48, 10), second(64, 48, 20);
    FrameSlot slot;
    slot.store(first.frame());
    EXPECT_EQ(first.refs(), 2);
    EXPECT_EQ(slot.counter(), 1u);
    slot.store(second.frame());
    EXPECT_EQ(first.refs(), 1) << "released exactly once";
    EXPECT_EQ(second.refs(), 2);
    EXPECT_EQ(slot.counter(), 2u);

    auto latest = slot.latest();
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->data(0)[0], 20);
    EXPECT_EQ(second.refs(), 3) << "the reader holds its own reference";
    latest.reset();
    EXPECT_EQ(second.refs(), 2);
}

// A failure replaces the status but leaves the stored picture readable, and a picture handed to a
// reader outlives the slot it came from.
TEST(FrameSlot, LastPictureSurvivesFailureAndSlot) {
    AvFrame pic(64, 48, 42);
    std::optional<Frame> kept;
    {
        auto slot = FrameSlot::make();
        slot->store(pic.frame());
        slot->set_status(Status::failed("sem dados há 10s: deadline has elapsed"));
        kept = slot->latest();
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->data(0)[0], 42);
        EXPECT_EQ(slot->status().text(), "sem dados há 10s: deadline has elapsed");
    }
    EXPECT_EQ(pic.refs(), 2) << "the slot released its reference, the reader kept its own";
    EXPECT_EQ(kept->data(0)[0], 42);
}

// Runs a coroutine on its own io_context thread and returns its future.
template <class F>
auto spawn(asio::io_context& io, F f) {
    // Handing over the callable, not the awaitable from calling it, lets co_spawn keep the lambda
    // and its captures alive until the coroutine ends. An exception in the coroutine comes out of
    // the future's get().
    return asio::co_spawn(io, std::move(f), asio::use_future);
}

TEST(FrameSlot, EverySubscriberWakesAfterEachRaiseAndSeesTheEnd) {
    asio::io_context io;
    // Keeps run() from returning while no coroutine has been spawned yet.
    auto work = asio::make_work_guard(io);
    std::thread runner([&] { io.run(); });

    auto slot = FrameSlot::make();
    slot->set_status(Status::playing());  // before subscribing: not seen
    std::vector<stream::CounterReceiver> receivers;
    for (int i = 0; i < 3; ++i) receivers.push_back(slot->subscribe());
    std::vector<std::future<std::vector<bool>>> results;
    // Counts the receivers that have seen the picture. The failure is set only once all three
    // have, so that the two raises are seen as two separate wakes.
    std::atomic<int> woken = 0;
    // The coroutines hold references into `receivers`, so the vector must be complete before the
    // first is spawned; a later push_back could move the elements.
    for (auto& rx : receivers) {
        results.push_back(spawn(io, [&rx, &woken]() -> asio::awaitable<std::vector<bool>> {
            std::vector<bool> seen;
            seen.push_back(co_await rx.changed());  // the stored picture
            ++woken;
            seen.push_back(co_await rx.changed());  // the failure
            seen.push_back(co_await rx.changed());  // the slot is gone
            co_return seen;
        }));
    }
    AvFrame pic;
    slot->store(pic.frame());
    while (woken < 3) std::this_thread::sleep_for(1ms);
    slot->set_status(Status::failed("x"));
    // The slot goes right after the raise, without waiting for the receivers. They must still
    // report the pending failure as true before false tells them of the end.
    slot.reset();
    for (auto& r : results) {
        ASSERT_EQ(r.wait_for(30s), std::future_status::ready);
        EXPECT_EQ(r.get(), (std::vector<bool>{true, true, false}));
    }
    // Without the guard run() can return, which join() depends on.
    work.reset();
    runner.join();
}

// A raise that lands before the subscriber waits is not lost; a raise before
// subscribing is not reported.
TEST(FrameSlot, SubscriptionStartsAtTheCurrentValue) {
    auto slot = FrameSlot::make();
    slot->set_status(Status::playing());
    auto rx = slot->subscribe();
    EXPECT_FALSE(rx.has_changed());
    slot->set_status(Status::failed("x"));
    EXPECT_TRUE(rx.has_changed());

    asio::io_context io;
    auto result = spawn(io, [&]() -> asio::awaitable<bool> { co_return co_await rx.changed(); });
    io.run();
    EXPECT_TRUE(result.get());
    // Awaiting the change marked it as seen, so the same raise is not reported twice.
    EXPECT_FALSE(rx.has_changed());
}

TEST(FrameSlot, AbortingAWaitingSubscriberEndsItsWait) {
    asio::io_context io;
    auto slot = FrameSlot::make();
    auto rx = slot->subscribe();
    asio::cancellation_signal abort;
    std::exception_ptr error;
    bool done = false;
    asio::co_spawn(io, [&]() -> asio::awaitable<void> { co_await rx.changed(); },
                   asio::bind_cancellation_slot(abort.slot(), [&](std::exception_ptr e) {
                       error = e;
                       done = true;
                   }));
    // poll() runs the coroutine up to its wait and returns without blocking; `done` still being
    // false shows that it is suspended there when the signal comes.
    io.poll();
    EXPECT_FALSE(done);
    // Coroutines started by co_spawn react by default to terminal cancellation only, so a weaker
    // type would not end the wait.
    abort.emit(asio::cancellation_type::terminal);
    io.run_for(10s);
    ASSERT_TRUE(done);
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), boost::system::system_error);
}

// The callback form used by the UI: called on the raising thread after each
// raise, and once with closed = true when the slot goes.
TEST(FrameSlot, CallbacksFollowRaisesAndTheEnd) {
    auto slot = FrameSlot::make();
    std::vector<std::pair<std::uint64_t, bool>> calls;
    std::vector<bool> dropped_calls;
    // A raw pointer, because a shared one captured in the callback would keep the slot alive and
    // reset() below would not end it.
    FrameSlot* raw = slot.get();
    // The counter is not read on the closing call, as the slot is then going away; 0 stands in for
    // it.
    auto sub = slot->on_change([&](bool closed) { calls.emplace_back(closed ? 0 : raw->counter(), closed); });
    auto dropped = slot->on_change([&](bool closed) { dropped_calls.push_back(closed); });
    AvFrame pic;
    slot->store(pic.frame());
    slot->set_status(Status::playing());
    slot->set_status(Status::playing());
    // This subscriber has seen the first store and the change to playing; the repeated playing
    // raised nothing. Dropping the handle ends its calls, so it hears neither the next store nor
    // the end.
    dropped.reset();
    slot->store(pic.frame());
    slot.reset();
    EXPECT_EQ(calls, (std::vector<std::pair<std::uint64_t, bool>>{{1, false}, {2, false}, {3, false}, {0, true}}));
    EXPECT_EQ(dropped_calls, (std::vector<bool>{false, false}));
}

// Writers on two threads and a reader: every reader sees a whole picture and
// a coherent status, and the counter counts every change.
TEST(FrameSlot, ConcurrentWritersAndReaders) {
    auto slot = FrameSlot::make();
    std::vector<std::unique_ptr<AvFrame>> pics;
    // The fills are 0, 10, 20 and 30, so the reader can test a picture's first byte for being a
    // multiple of 10.
    for (int i = 0; i < 4; ++i) pics.push_back(std::make_unique<AvFrame>(64, 48, std::uint8_t(10 * i)));
    constexpr int kRounds = 2000;
    std::atomic<bool> stop = false;
    std::thread pictures([&] {
        for (int i = 0; i < kRounds; ++i) slot->store(pics[i % 4]->frame());
    });
    std::thread statuses([&] {
        // The status alternates starting with failed, which differs from the initial connecting.
        // Each of the 2000 calls is therefore a change, and with 2000 stores the counter ends at
        // exactly 4000.
        for (int i = 0; i < kRounds; ++i) slot->set_status(i % 2 ? Status::playing() : Status::failed("e"));
    });
    std::thread reader([&] {
        while (!stop) {
            if (auto f = slot->latest()) {
                EXPECT_EQ(f->data(0)[0] % 10, 0);
            }
            auto s = slot->status();
            // Connecting is allowed because the reader may look before the first status is set.
            EXPECT_TRUE(s.is_playing() || (s.is_failed() && s.text() == "e") || s.is_connecting());
        }
    });
    pictures.join();
    statuses.join();
    stop = true;
    reader.join();
    EXPECT_EQ(slot->counter(), std::uint64_t(2 * kRounds));
    // The last store is round 1999, and 1999 % 4 is 3, so picture 3 has the slot's reference
    // besides its own and the others are back to 1.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pics[i]->refs(), i == (kRounds - 1) % 4 ? 2 : 1);
}

}  // namespace
