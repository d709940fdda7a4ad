/*
 * Limits how many bytes are held at once, with a first-come queue for those who must wait. A
 * BodyHold stands for bytes already counted and returns them when it ends, which serves the queue.
 * Budget copies, holds and waiting coroutines share one state through a shared_ptr, so it lives as
 * long as any of them. Its mutex guards the count, the queue and the waiters' granted flags.
 */
#include "dahua/body_budget.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/async/event.h"
#include "platform/async/timeout.h"

namespace dahua {

namespace detail {

struct Waiter {
    explicit Waiter(std::size_t bytes) : bytes(bytes) {}
    const std::size_t bytes;
    bool granted = false;  // its bytes are counted as held already
    tarvo::async::Event ready;
};

using Wakes = std::vector<std::shared_ptr<Waiter>>;

struct BudgetState {
    explicit BudgetState(std::size_t capacity) : capacity(capacity) {}

    // Needs the lock. Subtracting cannot wrap because held never exceeds capacity, whereas held +
    // bytes could overflow. With capacity 100 and 70 held, 30 fits and 31 does not.
    bool fits(std::size_t bytes) const { return bytes <= capacity - held; }

    // Grants the waiters at the front of the queue that fit now, in order;
    // their events are set once the lock is released.
    Wakes serve() {
        Wakes out;
        // Stops at the first waiter that does not fit, so small requests cannot starve a large
        // one. With capacity 100, 60 held and 50 then 10 queued, neither is served; once 20 come
        // back, both are, and held is 100.
        while (!queue.empty() && fits(queue.front()->bytes)) {
            held += queue.front()->bytes;
            queue.front()->granted = true;
            out.push_back(std::move(queue.front()));
            queue.pop_front();
        }
        return out;
    }

    void give_back(std::size_t bytes) {
        Wakes wakes;
        {
            std::lock_guard lock(mutex);
            held -= bytes;
            wakes = serve();
        }
        // Set without the lock, since a woken waiter takes the same mutex in take_grant.
        for (auto& w : wakes) w->ready.set();
    }

    mutable std::mutex mutex;
    const std::size_t capacity;
    std::size_t held = 0;
    std::deque<std::shared_ptr<Waiter>> queue;
};

}  // namespace detail

namespace {

// A waiter's place in the queue, left however its wait ends: a grant that
// was never handed over goes back, and those behind it may fit now.
class Place {
public:
    Place(std::shared_ptr<detail::BudgetState> state, std::shared_ptr<detail::Waiter> waiter)
        : state_(std::move(state)), waiter_(std::move(waiter)) {}
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    ~Place() {
        if (handed_over_) return;
        detail::Wakes wakes;
        {
            std::lock_guard lock(state_->mutex);
            // A granted waiter has already left the queue, so its bytes are returned; otherwise
            // its entry is removed, which may unblock smaller requests behind it.
            if (waiter_->granted) state_->held -= waiter_->bytes;
            else std::erase(state_->queue, waiter_);
            wakes = state_->serve();
        }
        for (auto& w : wakes) w->ready.set();
    }

    // Whether the bytes were granted; from then on they are the caller's.
    bool take_grant() {
        std::lock_guard lock(state_->mutex);
        handed_over_ = waiter_->granted;
        return handed_over_;
    }

private:
    std::shared_ptr<detail::BudgetState> state_;
    std::shared_ptr<detail::Waiter> waiter_;
    bool handed_over_ = false;
};

}  // namespace

// Counts nothing itself: `bytes` must already be part of the state's held.
BodyHold::BodyHold(std::shared_ptr<detail::BudgetState> state, std::size_t bytes)
    : state_(std::move(state)), bytes_(bytes) {}

BodyHold::BodyHold(BodyHold&& o) noexcept : state_(std::move(o.state_)), bytes_(std::exchange(o.bytes_, 0)) {}

BodyHold& BodyHold::operator=(BodyHold&& o) noexcept {
    if (this != &o) {
        // Its own bytes go back before the other's are taken over; the self check above keeps a
        // hold from emptying itself.
        give_back();
        state_ = std::move(o.state_);
        bytes_ = std::exchange(o.bytes_, 0);
    }
    return *this;
}

BodyHold::~BodyHold() { give_back(); }

void BodyHold::give_back() {
    if (state_ && bytes_ > 0) state_->give_back(bytes_);
    bytes_ = 0;
}

bool BodyHold::grow(std::size_t more) {
    if (more == 0) return true;
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    // Refused while anyone is queued, even if the bytes would fit, so growing never overtakes a
    // waiter.
    if (!state_->queue.empty() || !state_->fits(more)) return false;
    state_->held += more;
    bytes_ += more;
    return true;
}

BodyBudget::BodyBudget(std::size_t capacity) : state_(std::make_shared<detail::BudgetState>(capacity)) {}

std::size_t BodyBudget::capacity() const { return state_->capacity; }

std::size_t BodyBudget::held() const {
    std::lock_guard lock(state_->mutex);
    return state_->held;
}

bool BodyBudget::has_room() const {
    std::lock_guard lock(state_->mutex);
    return state_->queue.empty() && state_->held < state_->capacity;
}

std::size_t BodyBudget::waiting() const {
    std::lock_guard lock(state_->mutex);
    return state_->queue.size();
}

std::optional<BodyHold> BodyBudget::try_take(std::size_t bytes) {
    // Growing from zero applies the same queue and capacity rules as grow; zero bytes succeed at
    // once.
    BodyHold hold = empty_hold();
    if (!hold.grow(bytes)) return std::nullopt;
    return hold;
}

BodyHold BodyBudget::empty_hold() { return BodyHold(state_, 0); }

boost::asio::awaitable<tarvo::Result<BodyHold>> BodyBudget::take(
    std::size_t bytes, std::optional<std::chrono::steady_clock::time_point> until) {
    // Such a request could never be granted and would block the queue behind it for good.
    if (bytes > state_->capacity) co_return tarvo::Error(kNoRoom);
    if (auto now = try_take(bytes)) co_return std::move(*now);
    auto waiter = std::make_shared<detail::Waiter>(bytes);
    {
        std::lock_guard lock(state_->mutex);
        state_->queue.push_back(waiter);
    }
    // From here each way out, also the coroutine being destroyed while it waits, leaves the queue
    // or returns an unused grant.
    Place place(state_, waiter);
    // Room may have come between the try and the queueing.
    for (auto& w : [&] {
             // The lock ends with the lambda, before the events are set. This call's own waiter
             // may be among those served.
             std::lock_guard lock(state_->mutex);
             return state_->serve();
         }())
        w->ready.set();
    if (until) {
        // A deadline already past becomes a wait of zero, not a negative one.
        auto left = std::max(*until - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration::zero());
        (void)co_await tarvo::async::with_timeout(left, waiter->ready.wait(), "timeout");
    } else {
        co_await waiter->ready.wait();
    }
    // A grant that came as the time ran out still counts.
    if (place.take_grant()) co_return BodyHold(state_, bytes);
    co_return tarvo::async::deadline_error("timeout");
}

BodyBudget picture_budget() {
    // One budget for the whole process: the copies returned count into the same state.
    static BodyBudget budget(kPictureBudget);
    return budget;
}

}  // namespace dahua
