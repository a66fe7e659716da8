#include "host/core/event_pump.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace host {

void EventPump::add(Source& s) {
    if (std::find(sources_.begin(), sources_.end(), &s) == sources_.end()) sources_.push_back(&s);
}

void EventPump::remove(Source& s) {
    sources_.erase(std::remove(sources_.begin(), sources_.end(), &s), sources_.end());
}

std::optional<std::int64_t> EventPump::earliest_due() const {
    std::optional<std::int64_t> best;
    for (const Source* s : sources_) {
        if (auto d = s->due_us(); d && (!best || *d < *best)) best = d;
    }
    return best;
}

bool EventPump::service_due() {
    bool any = false;
    // A source may add or remove sources while it is serviced: work on a copy.
    const std::vector<Source*> snapshot = sources_;
    for (Source* s : snapshot) {
        if (std::find(sources_.begin(), sources_.end(), s) == sources_.end()) continue;
        if (auto d = s->due_us(); d && *d <= clock_.now_us()) {
            s->on_due(clock_.now_us());
            any = true;
        }
    }
    return any;
}

void PollPump::wait(std::optional<std::int64_t> deadline_us) {
    const std::int64_t now = clock().now_us();
    std::optional<std::int64_t> until = deadline_us;
    if (auto d = earliest_due(); d && (!until || *d < *until)) until = d;
    const std::int64_t timeout = until ? std::max<std::int64_t>(0, *until - now) : -1;
    if (timeout != 0) before_wait();
    run(timeout);
}

void PollPump::run(std::int64_t timeout_us) {
    poll_descriptors(timeout_us);
    // Continued after a stop while a source was serviced: what the others had ready was
    // looked at before the stop. One more look, before the due times that passed meanwhile.
    if (take_resumed()) poll_descriptors(0);
    service_due();
}

bool EventPump::poll_descriptors(std::int64_t timeout_us) {
    std::vector<pollfd> fds;
    std::vector<Source*> owners;
    for (Source* s : sources()) {
        if (int fd = s->poll_fd(); fd >= 0) {
            fds.push_back(pollfd{fd, s->poll_events(), 0});
            owners.push_back(s);
        }
    }
    timespec ts{};
    timespec* tsp = nullptr;
    if (timeout_us >= 0) {
        ts.tv_sec = static_cast<time_t>(timeout_us / us_per_s);
        ts.tv_nsec = static_cast<long>((timeout_us % us_per_s) * 1000);
        tsp = &ts;
    }
    // n < 0 is EINTR in practice: a signal's own source reports it on the next pass.
    const int n = ::ppoll(fds.data(), fds.size(), tsp, nullptr);
    if (n <= 0) return false;
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].revents == 0) continue;
        // The owner may have been removed by a source serviced before it.
        const auto& now_sources = sources();
        if (std::find(now_sources.begin(), now_sources.end(), owners[i]) == now_sources.end())
            continue;
        owners[i]->on_ready(fds[i].revents);
    }
    return true;
}

void FakePump::wait(std::optional<std::int64_t> deadline_us) {
    if (service_due()) return;
    before_wait();
    const auto due = earliest_due();
    if (due && (!deadline_us || *due <= *deadline_us)) {
        fake_.set_us(*due);
        service_due();
        return;
    }
    if (deadline_us) {
        fake_.set_us(*deadline_us);
        return;
    }
    for (Source* s : sources()) {
        if (s->on_idle()) return;
    }
    throw Stalled("the program waits for input, and the test has none left to give");
}

}  // namespace host
