#include "rotd/controller_line.h"

#include <algorithm>

namespace rotd {

void ControllerLine::drop(RequestKind kind, int axis) {
    std::erase_if(queue_, [kind, axis](const LineRequest& r) {
        return r.kind == kind && (axis == 0 || r.axis == axis);
    });
}

bool ControllerLine::waiting_for(RequestKind kind) const {
    return std::any_of(queue_.begin(), queue_.end(),
                       [kind](const LineRequest& r) { return r.kind == kind; });
}

void ControllerLine::service() {
    // A callback may queue more, or even finish what comes next: loop until nothing changes.
    for (int guard = 0; guard < 8; ++guard) {
        if (current_) {
            if (!session_.done()) return;
            const session::Result result = session_.finish();
            LineRequest done = std::move(*current_);
            current_.reset();
            if (result.outcome == session::Outcome::serial_error) reopen();
            if (done.done) done.done(result);
            continue;
        }
        if (queue_.empty()) return;
        if (last_begin_us_ && clock_.now_us() < *last_begin_us_ + min_gap_us) return;
        begin_next();
    }
}

void ControllerLine::begin_next() {
    LineRequest r = std::move(queue_.front());
    queue_.pop_front();
    last_begin_us_ = clock_.now_us();
    if (session::SerialFailure f = session_.begin(address_, r.code, r.data)) {
        reopen();
        session::Result failed;
        failed.code = r.code;
        failed.outcome = session::Outcome::serial_error;
        failed.failure = std::move(f);
        if (r.done) r.done(failed);
        return;
    }
    ++frames_;
    current_ = std::move(r);
}

void ControllerLine::reopen() {
    // A port that failed (an adapter pulled out, a simulator gone) is closed and opened again;
    // until it opens, each exchange tries it once more.
    session_.close();
    (void)session_.reopen();
}

std::optional<std::int64_t> ControllerLine::next_wake_us() const {
    if (current_) return session_.deadline_us();
    if (queue_.empty()) return std::nullopt;
    if (!last_begin_us_) return clock_.now_us();
    return std::max(clock_.now_us(), *last_begin_us_ + min_gap_us);
}

session::Result ControllerLine::exchange_now(char code, std::string_view data) {
    if (current_) {
        const session::Result result = session_.wait();
        LineRequest done = std::move(*current_);
        current_.reset();
        if (done.done) done.done(result);
    }
    queue_.clear();
    last_begin_us_ = clock_.now_us();
    session::Result r = session_.exchange(address_, code, data);
    if (r.outcome != session::Outcome::serial_error || !r.failure) ++frames_;
    return r;
}

}  // namespace rotd
