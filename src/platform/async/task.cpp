#include "platform/async/task.h"

#include <stdexcept>

namespace tarvo::async::detail {

void TaskControl::abort() {
    if (abort_requested_.exchange(true)) return;
    // The signal belongs to the task's strand: emit it there, and only while
    // the task still runs (after its end the slot's handler is gone).
    boost::asio::post(strand_, [self = shared_from_this()] {
        if (!self->finished()) self->signal_.emit(boost::asio::cancellation_type::all);
    });
}

std::string describe_exception(const std::exception_ptr& e) {
    try {
        if (e) std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return ex.what();
    } catch (...) {
        return "unknown exception";
    }
    return "unknown exception";
}

}  // namespace tarvo::async::detail
