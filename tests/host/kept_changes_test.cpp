// A source kept by the pump is not looked at again before a wait: whatever it waits for must
// reach the pump when it changes, also when another source's callback changes it, when its
// due time moves earlier, and when its descriptor number goes to a newer source in the middle
// of a wake.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "host/core/event_pump.h"
#include "host/core/unique_fd.h"

namespace host {
namespace {

// One end of a socket pair: what it waits for and when it is due are set from outside, and
// told to the pump.
class End final : public Source {
  public:
    explicit End(UniqueFd fd) : fd_(std::move(fd)) {}
    static std::pair<std::unique_ptr<End>, UniqueFd> pair() {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0)
            throw std::runtime_error("socketpair failed");
        return {std::make_unique<End>(UniqueFd(fds[0])), UniqueFd(fds[1])};
    }
    void want(short events) {
        events_ = events;
        interest_changed();
    }
    void set_due(std::optional<std::int64_t> at) {
        due_ = at;
        interest_changed();
    }
    int poll_fd() const override { return fd_.get(); }
    short poll_events() const override { return events_; }
    bool tells_changes() const override { return true; }
    void on_ready(short revents) override {
        seen.push_back(revents);
        char buf[64];
        while (::read(fd_.get(), buf, sizeof buf) > 0) {
        }
        if (revents & POLLOUT) events_ = POLLIN;  // written: no more room wanted
        if (then) then();
    }
    std::optional<std::int64_t> due_us() const override { return due_; }
    void on_due(std::int64_t now) override {
        served_at.push_back(now);
        due_.reset();
        if (then) then();
    }

    std::vector<short> seen;
    std::vector<std::int64_t> served_at;
    std::function<void()> then;

  private:
    UniqueFd fd_;
    short events_ = POLLIN;
    std::optional<std::int64_t> due_;
};

void put(const UniqueFd& fd) {
    [[maybe_unused]] ssize_t n = ::write(fd.get(), "x", 1);
}

// The clock stands still: a change the pump missed makes the wait block until its bound, a
// real second, and the source goes unserved.
constexpr std::int64_t bound_us = 1000 * us_per_ms;

TEST(KeptChanges, WhatAnotherSourceChangesInItsCallbackIsWaitedFor) {
    struct Case {
        const char* what;
        std::function<void(End&, std::int64_t now)> change;
        std::function<bool(const End&)> served;
    };
    const std::vector<Case> cases = {
        {"room to write wanted", [](End& e, std::int64_t) { e.want(POLLIN | POLLOUT); },
         [](const End& e) { return !e.seen.empty() && (e.seen.back() & POLLOUT); }},
        {"due at once", [](End& e, std::int64_t now) { e.set_due(now); },
         [](const End& e) { return e.served_at.size() == 1; }},
    };
    for (const Case& c : cases) {
        FakeClock clock(5 * us_per_s);
        PollPump pump(clock);
        auto first_pair = End::pair();
        auto& first = first_pair.first;
        auto& first_peer = first_pair.second;
        auto second_pair = End::pair();
        auto& second = second_pair.first;
        SourceRegistration first_reg(pump, *first);
        SourceRegistration second_reg(pump, *second);
        End& other = *second;
        first->then = [&] { c.change(other, clock.now_us()); };
        put(first_peer);
        pump.wait(clock.now_us() + bound_us);  // serves the first, which changes the second
        ASSERT_EQ(first->seen.size(), 1U) << c.what;
        pump.wait(clock.now_us() + bound_us);
        EXPECT_TRUE(c.served(*second)) << c.what;
    }
}

TEST(KeptChanges, ADueTimeMovedEarlierIsKept) {
    FakeClock clock(0);
    FakePump pump(clock);
    auto late_pair = End::pair();
    auto& late = late_pair.first;
    SourceRegistration reg(pump, *late);
    late->set_due(10 * us_per_s);
    auto mover_pair = End::pair();
    auto& mover = mover_pair.first;
    SourceRegistration mover_reg(pump, *mover);
    mover->set_due(1 * us_per_s);
    // At one second, the other is brought forward to two.
    mover->then = [&] { late->set_due(2 * us_per_s); };
    pump.sleep_ms(5000);
    ASSERT_EQ(late->served_at.size(), 1U);
    EXPECT_EQ(late->served_at[0], 2 * us_per_s);
}

TEST(KeptChanges, ANumberTakenOverInTheMiddleOfAWakeIsNotServedTheOldEvents) {
    FakeClock clock(0);
    PollPump pump(clock);
    auto first_pair = End::pair();
    auto& first = first_pair.first;
    auto& first_peer = first_pair.second;
    auto second_pair = End::pair();
    auto& second = second_pair.first;
    auto& second_peer = second_pair.second;
    auto first_reg = std::make_unique<SourceRegistration>(pump, *first);
    auto second_reg = std::make_unique<SourceRegistration>(pump, *second);
    std::unique_ptr<End> newer;
    UniqueFd newer_peer;
    std::unique_ptr<SourceRegistration> newer_reg;
    // Whichever is served first lets the other go, closes it and opens a newer source, which
    // the system gives the freed number; nothing has been sent to the newer one.
    auto take_over = [&](std::unique_ptr<End>& gone, std::unique_ptr<SourceRegistration>& reg) {
        const int number = gone->poll_fd();
        reg.reset();
        gone.reset();
        auto n_pair = End::pair();
        auto& n = n_pair.first;
        auto& p = n_pair.second;
        newer = std::move(n);
        newer_peer = std::move(p);
        EXPECT_EQ(newer->poll_fd(), number) << "the system gave another number: nothing shown";
        newer_reg = std::make_unique<SourceRegistration>(pump, *newer);
    };
    first->then = [&] {
        if (second) take_over(second, second_reg);
    };
    second->then = [&] {
        if (first) take_over(first, first_reg);
    };
    put(first_peer);
    put(second_peer);
    pump.wait(clock.now_us() + bound_us);
    ASSERT_TRUE(newer);
    EXPECT_TRUE(newer->seen.empty()) << "served what its number's older owner had ready";
    put(newer_peer);
    pump.wait(clock.now_us() + bound_us);
    EXPECT_EQ(newer->seen.size(), 1U) << "the newer source is not waited on";
}

}  // namespace
}  // namespace host
