#include "rotd/controller_line.h"

#include <algorithm>

namespace rotd {

void ControllerLine::drop(RequestKind kind, int axis) {
    std::erase_if(queue_, [kind, axis](const LineRequest& r) {
        return r.kind == kind && (axis == 0 || r.axis == axis);
    });
}

std::size_t ControllerLine::drop_clients(const std::function<bool(const LineRequest&)>& which,
                                         const std::string& why) {
    std::deque<LineRequest> dropped;
    for (auto it = clients_.begin(); it != clients_.end();) {
        if (which(*it)) {
            dropped.push_back(std::move(*it));
            it = clients_.erase(it);
        } else {
            ++it;
        }
    }
    // Told after the queue is whole again: a callback may submit the client's next frame.
    for (LineRequest& r : dropped)
        if (r.dropped) r.dropped(why);
    return dropped.size();
}

void ControllerLine::forget_client(std::uint64_t client) {
    std::erase_if(clients_, [client](const LineRequest& r) { return r.client == client; });
}

bool ControllerLine::waiting_for(RequestKind kind) const {
    return std::any_of(queue_.begin(), queue_.end(),
                       [kind](const LineRequest& r) { return r.kind == kind; });
}

void ControllerLine::service() {
    // A callback may queue more, or even finish what comes next: loop until nothing changes.
    for (int guard = 0; guard < 8; ++guard) {
        if (current_) {
            if (!session_.answered()) return;  // a refusal ends the exchange when it is in
            const session::Result result = session_.finish();
            LineRequest done = std::move(*current_);
            current_.reset();
            if (result.outcome == session::Outcome::serial_error) reopen();
            if (done.done) done.done(result);
            continue;
        }
        if (clients_.empty() && !own_due()) return;
        begin_next();
    }
}

bool ControllerLine::own_due() const {
    if (queue_.empty()) return false;
    // A stop goes at once; it is the answer to whatever went before it.
    if (queue_.front().kind == RequestKind::stop) return true;
    return !last_own_begin_us_ || clock_.now_us() >= *last_own_begin_us_ + min_gap_us;
}

void ControllerLine::begin_next() {
    const bool own_first = own_due() && (clients_.empty() || last_was_client_ ||
                                         queue_.front().kind == RequestKind::stop);
    std::deque<LineRequest>& from = own_first ? queue_ : clients_;
    LineRequest r = std::move(from.front());
    from.pop_front();
    if (r.client != 0 && clock_.now_us() >= r.arrived_us + session::reply_timeout_us) {
        if (r.dropped) r.dropped("it waited 3 s for the line, its client's time-out");
        return;
    }
    last_was_client_ = r.client != 0;
    if (!last_was_client_) last_own_begin_us_ = clock_.now_us();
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
    began_us_ = clock_.now_us();
    if (last_was_client_) session_.time_from(r.arrived_us);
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
    if (!clients_.empty() || own_due()) return clock_.now_us();
    if (queue_.empty()) return std::nullopt;
    return std::max(clock_.now_us(), *last_own_begin_us_ + min_gap_us);
}

session::Result ControllerLine::exchange_now(char code, std::string_view data) {
    if (current_) {
        const session::Result result = session_.wait();
        LineRequest done = std::move(*current_);
        current_.reset();
        if (done.done) done.done(result);
    }
    queue_.clear();
    clients_.clear();
    last_own_begin_us_ = began_us_ = clock_.now_us();
    last_was_client_ = false;
    session::Result r = session_.exchange(address_, code, data);
    if (r.outcome != session::Outcome::serial_error || !r.failure) ++frames_;
    return r;
}

}  // namespace rotd
