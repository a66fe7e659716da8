#include "host/core/event_pump.h"

#include <poll.h>
#include <sys/epoll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <set>
#include <unordered_map>

#include "host/core/unique_fd.h"

namespace host {

// epoll's event bits are poll's on Linux; the pump hands them over as poll() gives them.
static_assert(EPOLLIN == POLLIN && EPOLLOUT == POLLOUT && EPOLLPRI == POLLPRI &&
              EPOLLERR == POLLERR && EPOLLHUP == POLLHUP);

void Source::interest_changed() {
    if (pump_) pump_->changed(*this);
}

// The sources that tell their changes: registered with epoll while their descriptor stays
// the same, their due times in order. Each registration has a key of its own, never used
// again, so that a source removed while the events of one wake are handed out is not served,
// nor one added at the same address meanwhile.
struct EventPump::Kept {
    struct Entry {
        Source* source;
        std::uint64_t key;
        int fd = -1;  // as registered with epoll
        short events = 0;
        std::optional<std::int64_t> due;
    };

    UniqueFd epoll;
    std::uint64_t next_key = 1;
    std::unordered_map<const Source*, Entry> by_source;
    std::unordered_map<std::uint64_t, Source*> by_key;
    // Which registration a descriptor number is epoll's for: a number closed and used again
    // by a newer source is not taken away from it when the older source lets its own go.
    std::unordered_map<int, std::uint64_t> fd_owner;
    std::set<std::pair<std::int64_t, std::uint64_t>> dues;
    std::size_t registered = 0;  // descriptors with epoll
    std::array<epoll_event, 256> ready{};

    void let_fd_go(Entry& e) {
        if (e.fd < 0) return;
        const auto it = fd_owner.find(e.fd);
        if (it != fd_owner.end() && it->second == e.key) {
            // Fails harmlessly when the descriptor is closed already (the system let it go).
            ::epoll_ctl(epoll.get(), EPOLL_CTL_DEL, e.fd, nullptr);
            fd_owner.erase(it);
        }
        e.fd = -1;
        --registered;
    }

    // False when the system will not keep this descriptor (a regular file, one registered
    // already): the source is then looked at before each wait.
    bool take_fd(Entry& e, int fd, short events) {
        epoll_event ev{};
        ev.events = static_cast<std::uint32_t>(events);
        ev.data.u64 = e.key;
        if (::epoll_ctl(epoll.get(), EPOLL_CTL_ADD, fd, &ev) != 0) return false;
        if (const auto it = fd_owner.find(fd); it != fd_owner.end()) {
            // Its older owner closed it; that registration went with the close.
            if (auto old = by_key.find(it->second); old != by_key.end()) {
                Entry& o = by_source.at(old->second);
                o.fd = -1;
                --registered;
            }
        }
        fd_owner[fd] = e.key;
        e.fd = fd;
        e.events = events;
        ++registered;
        return true;
    }

    bool update(Entry& e, int fd, short events) {
        if (fd == e.fd && events == e.events) return true;
        if (fd == e.fd && fd >= 0) {
            epoll_event ev{};
            ev.events = static_cast<std::uint32_t>(events);
            ev.data.u64 = e.key;
            if (::epoll_ctl(epoll.get(), EPOLL_CTL_MOD, fd, &ev) == 0) {
                e.events = events;
                return true;
            }
        }
        let_fd_go(e);
        return fd < 0 || take_fd(e, fd, events);
    }

    void set_due(Entry& e, std::optional<std::int64_t> due) {
        if (due == e.due) return;
        if (e.due) dues.erase({*e.due, e.key});
        e.due = due;
        if (due) dues.insert({*due, e.key});
    }

    void forget(Entry& e) {
        let_fd_go(e);
        set_due(e, std::nullopt);
        by_key.erase(e.key);
    }
};

EventPump::EventPump(Clock& clock) : clock_(clock), kept_(std::make_unique<Kept>()) {}

Source::~Source() {
    if (pump_) pump_->remove(*this);
}

EventPump::~EventPump() {
    for (Source* s : sources_) s->pump_ = nullptr;
}

bool EventPump::is_looked_at(const Source* s) const {
    return std::find(looked_at_.begin(), looked_at_.end(), s) != looked_at_.end();
}

void EventPump::add(Source& s) {
    if (s.pump_ == this) return;
    sources_.push_back(&s);
    s.pump_ = this;
    if (s.tells_changes()) {
        if (!kept_->epoll) kept_->epoll = UniqueFd(::epoll_create1(EPOLL_CLOEXEC));
        if (kept_->epoll) {
            const std::uint64_t key = kept_->next_key++;
            kept_->by_source.emplace(&s, Kept::Entry{&s, key, -1, 0, std::nullopt});
            kept_->by_key.emplace(key, &s);
            changed(s);
            return;
        }
    }
    looked_at_.push_back(&s);
}

void EventPump::remove(Source& s) {
    // Known by its address only: a registration may outlive its source, which has left already.
    if (std::find(sources_.begin(), sources_.end(), &s) == sources_.end()) return;
    s.pump_ = nullptr;
    sources_.erase(std::remove(sources_.begin(), sources_.end(), &s), sources_.end());
    if (auto it = kept_->by_source.find(&s); it != kept_->by_source.end()) {
        kept_->forget(it->second);
        kept_->by_source.erase(it);
    }
    looked_at_.erase(std::remove(looked_at_.begin(), looked_at_.end(), &s), looked_at_.end());
}

void EventPump::changed(Source& s) {
    const auto it = kept_->by_source.find(&s);
    if (it == kept_->by_source.end()) return;
    Kept::Entry& e = it->second;
    const int fd = s.poll_fd();
    if (!kept_->update(e, fd, fd >= 0 ? s.poll_events() : short{0})) {
        // The system will not keep it: looked at before each wait from now on.
        kept_->forget(e);
        kept_->by_source.erase(it);
        looked_at_.push_back(&s);
        return;
    }
    kept_->set_due(e, s.due_us());
}

std::optional<std::int64_t> EventPump::earliest_due() const {
    std::optional<std::int64_t> best;
    if (!kept_->dues.empty()) best = kept_->dues.begin()->first;
    for (const Source* s : looked_at_) {
        if (auto d = s->due_us(); d && (!best || *d < *best)) best = d;
    }
    return best;
}

bool EventPump::service_due() {
    bool any = false;
    const std::int64_t now = clock_.now_us();
    // A source may add or remove sources while it is serviced: work on a copy, each source
    // served once.
    std::vector<std::uint64_t> due_keys;
    for (const auto& [at, key] : kept_->dues) {
        if (at > now) break;
        due_keys.push_back(key);
    }
    for (std::uint64_t key : due_keys) {
        const auto it = kept_->by_key.find(key);
        if (it == kept_->by_key.end()) continue;
        Source* s = it->second;
        const Kept::Entry& e = kept_->by_source.at(s);
        if (!e.due || *e.due > clock_.now_us()) continue;
        s->on_due(clock_.now_us());
        changed(*s);
        any = true;
    }
    const std::vector<Source*> snapshot = looked_at_;
    for (Source* s : snapshot) {
        if (!is_looked_at(s)) continue;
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
    fds_.clear();
    owners_.clear();
    for (Source* s : looked_at_) {
        if (int fd = s->poll_fd(); fd >= 0) {
            fds_.push_back(pollfd{fd, s->poll_events(), 0});
            owners_.push_back(s);
        }
    }
    const bool kept = kept_->registered > 0;
    int kept_ready = 0;
    if (fds_.empty() && kept) {
        // Only kept descriptors: epoll itself waits, rounded up to whole milliseconds so that
        // a due time is never woken for too early.
        const int ms = timeout_us < 0 ? -1
                                      : static_cast<int>(std::min<std::int64_t>(
                                            (timeout_us + 999) / 1000, 24 * 3600 * 1000));
        kept_ready = ::epoll_wait(kept_->epoll.get(), kept_->ready.data(),
                                  static_cast<int>(kept_->ready.size()), ms);
        if (kept_ready <= 0) return false;
    } else {
        if (kept) fds_.push_back(pollfd{kept_->epoll.get(), POLLIN, 0});
        timespec ts{};
        timespec* tsp = nullptr;
        if (timeout_us >= 0) {
            ts.tv_sec = static_cast<time_t>(timeout_us / us_per_s);
            ts.tv_nsec = static_cast<long>((timeout_us % us_per_s) * 1000);
            tsp = &ts;
        }
        // n < 0 is EINTR in practice: a signal's own source reports it on the next pass.
        const int n = ::ppoll(fds_.data(), fds_.size(), tsp, nullptr);
        if (n <= 0) return false;
        if (kept && fds_.back().revents != 0)
            kept_ready = ::epoll_wait(kept_->epoll.get(), kept_->ready.data(),
                                      static_cast<int>(kept_->ready.size()), 0);
        for (std::size_t i = 0; i < owners_.size(); ++i) {
            if (fds_[i].revents == 0) continue;
            // The owner may have been removed by a source serviced before it.
            if (!is_looked_at(owners_[i])) continue;
            owners_[i]->on_ready(fds_[i].revents);
        }
    }
    for (int i = 0; i < kept_ready; ++i) {
        const epoll_event& ev = kept_->ready[static_cast<std::size_t>(i)];
        const auto it = kept_->by_key.find(ev.data.u64);
        if (it == kept_->by_key.end()) continue;  // removed by a source serviced before it
        Source* s = it->second;
        s->on_ready(
            static_cast<short>(ev.events & (EPOLLIN | EPOLLOUT | EPOLLPRI | EPOLLERR | EPOLLHUP)));
        changed(*s);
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
