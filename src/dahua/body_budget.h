// A budget of bytes for device bodies held in memory at once, shared by
// every request that takes from it; the program's one budget for device
// pictures in flight (event snapshots and thumbnails together) is
// picture_budget(). A BodyBudget is a cheap handle: copies share the same
// count, and so do the holds taken from it, which keep it alive.
//
//   dahua::BodyBudget budget = dahua::picture_budget();
//   if (auto hold = budget.try_take(length)) ...            // none: no room now
//   auto hold = co_await budget.take(length, deadline);     // waits for room, first come first served
//   hold->grow(more);                                       // false: no room, nothing taken
//   ... the bytes go back when the hold is dropped, however that happens
//
// Bytes free while someone waits belong to the waiters: try_take and
// has_room() say no until the queue is empty. Works from any thread; a
// wait ends early when its coroutine is cancelled, giving back what it got.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "platform/result.h"

namespace dahua {

// What picture_budget() holds at most: about four large camera pictures.
inline constexpr std::size_t kPictureBudget = 64 * 1024 * 1024;
inline constexpr const char* kNoRoom = "sem memória livre para imagens de dispositivos";

namespace detail {
struct BudgetState;
}

// Bytes taken from a budget, given back when dropped. An empty hold (the
// default) holds nothing and can grow from none.
class BodyHold {
public:
    BodyHold() = default;
    BodyHold(BodyHold&& o) noexcept;
    BodyHold& operator=(BodyHold&& o) noexcept;
    BodyHold(const BodyHold&) = delete;
    BodyHold& operator=(const BodyHold&) = delete;
    ~BodyHold();

    std::size_t bytes() const { return bytes_; }
    // Takes `more` bytes of the budget this hold came from; false, nothing
    // taken, when they do not fit now (or others wait for room). A default
    // hold belongs to no budget: it grows by nothing.
    bool grow(std::size_t more);

private:
    friend class BodyBudget;
    BodyHold(std::shared_ptr<detail::BudgetState> state, std::size_t bytes);
    void give_back();

    std::shared_ptr<detail::BudgetState> state_;
    std::size_t bytes_ = 0;
};

class BodyBudget {
public:
    explicit BodyBudget(std::size_t capacity);

    std::size_t capacity() const;
    std::size_t held() const;
    // Whether anything is free and nobody is waiting for it.
    bool has_room() const;
    // Takes waiting for room now.
    std::size_t waiting() const;

    // `bytes` now, or none when they do not fit (or others wait for room).
    std::optional<BodyHold> try_take(std::size_t bytes);
    // An empty hold of this budget, to grow piece by piece.
    BodyHold empty_hold();
    // `bytes` as soon as they fit, after those who asked before; an error
    // (kNoRoom) when they can never fit, a time-out ("timeout: deadline has
    // elapsed") when `until` passes first. None waits without limit.
    boost::asio::awaitable<tarvo::Result<BodyHold>> take(
        std::size_t bytes, std::optional<std::chrono::steady_clock::time_point> until);

private:
    std::shared_ptr<detail::BudgetState> state_;
};

// The program's budget for device pictures in flight: kPictureBudget bytes.
BodyBudget picture_budget();

}  // namespace dahua
