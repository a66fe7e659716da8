#include "rotd/controller_line.h"

#include <algorithm>

namespace rotd {

bool ControllerLine::submit(LineRequest r) {
    if (r.kind == RequestKind::misc) {
        const bool same_waits = std::any_of(queue_.begin(), queue_.end(), [&r](const auto& w) {
            return w.kind == RequestKind::misc && w.code == r.code && w.data == r.data;
        });
        if (same_waits) return true;
    }
    if (full()) return false;
    queue_.push_back(std::move(r));
    return true;
}

void ControllerLine::submit_first(LineRequest r) {
    if (r.kind == RequestKind::stop && waiting_for(RequestKind::stop)) return;
    queue_.push_front(std::move(r));
}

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

void ControllerLine::submit_client(LineRequest r) {
    if (!r.paced) {
        clients_.push_back(std::move(r));
        return;
    }
    // Behind the other paced clients' frames, before those of the clients that send ahead.
    const auto first_unpaced = std::find_if(clients_.begin(), clients_.end(),
                                            [](const LineRequest& w) { return !w.paced; });
    clients_.insert(first_unpaced, std::move(r));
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
    const bool stop_first =
        !last_was_stop_ && own_due() && queue_.front().kind == RequestKind::stop;
    const bool own_first = own_due() && (clients_.empty() || last_was_client_ || stop_first);
    std::deque<LineRequest>& from = own_first ? queue_ : clients_;
    LineRequest r = std::move(from.front());
    from.pop_front();
    if (r.client != 0 && clock_.now_us() >= r.arrived_us + session::reply_timeout_us) {
        if (r.dropped) r.dropped("it waited 3 s for the line, its client's time-out");
        return;
    }
    last_was_client_ = r.client != 0;
    last_was_stop_ = r.kind == RequestKind::stop;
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

session::Result ControllerLine::wait_until(std::int64_t end_us) {
    // The session's 3 s are counted from an earlier moment, so that they are over by end_us.
    if (session_.deadline_us() > end_us) session_.time_from(end_us - session::reply_timeout_us - 1);
    return session_.wait();
}

session::Result ControllerLine::exchange_now(char code, std::string_view data,
                                             std::int64_t wait_us) {
    if (current_) {
        const session::Result result = wait_until(clock_.now_us() + wait_us / 2);
        LineRequest done = std::move(*current_);
        current_.reset();
        if (done.done) done.done(result);
    }
    queue_.clear();
    clients_.clear();
    last_own_begin_us_ = began_us_ = clock_.now_us();
    last_was_client_ = false;
    last_was_stop_ = false;
    const std::int64_t end = clock_.now_us() + wait_us;
    session::Result r;
    if (session::SerialFailure f = session_.begin(address_, code, data)) {
        r.code = code;
        r.outcome = session::Outcome::serial_error;
        r.failure = std::move(f);
        return r;
    }
    ++frames_;
    return wait_until(end);
}

}  // namespace rotd
