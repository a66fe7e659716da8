/*
 * Exercises waits on the event pump, and the keyboard queue that scripted keys reach through it.
 * On the fake platform a wait itself moves the clock, to the next timed key or to the deadline, so
 * elapsed times are compared exactly. The PollPump test uses real pipes with a clock moved by
 * hand.
 */
#include "host/core/event_pump.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "host/testing/fake_platform.h"

namespace host {
namespace {

TEST(FakePump, JumpsToTheDeadlineWhenNothingHappens) {
    testing::FakePlatform p;
    const auto start = p.clock.now_us();
    p.pump.sleep_ms(3000);
    EXPECT_EQ(p.clock.now_us() - start, 3000 * us_per_ms);
}

TEST(FakePump, DeliversTimedKeysAtTheirTime) {
    testing::FakePlatform p;
    const auto start = p.clock.now_us();
    p.keys.press_at(start + 1500 * us_per_ms, keys::space);
    EXPECT_FALSE(
        p.pump.wait_until([&] { return p.keyboard.queued() > 0; }, start + 1000 * us_per_ms));
    EXPECT_TRUE(
        p.pump.wait_until([&] { return p.keyboard.queued() > 0; }, start + 2000 * us_per_ms));
    // The second wait ended when the key came, at 1500 ms, not at its own deadline of 2000 ms.
    EXPECT_EQ(p.clock.now_us() - start, 1500 * us_per_ms);
}

TEST(FakePump, IdleKeysComeOnlyWhenTheProgramWaitsWithoutDeadline) {
    testing::FakePlatform p;
    p.keys.press(keys::enter);
    p.pump.sleep_ms(200);  // a pause: the operator's key is not typed yet
    EXPECT_FALSE(p.keyboard.key_waiting());
    // read_key waits without a deadline, which is what releases the untimed key.
    EXPECT_EQ(p.keyboard.read_key(), keys::enter);
}

TEST(FakePump, StallsInsteadOfHangingWhenTheScriptIsOver) {
    testing::FakePlatform p;
    EXPECT_THROW(p.keyboard.read_key(), Stalled);
}

// A pipe as a source: on_ready reads what is there and calls `then`.
class PipeSource final : public Source {
  public:
    PipeSource() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe failed");
        read_ = fds[0];
        write_ = fds[1];
    }
    ~PipeSource() override {
        ::close(read_);
        ::close(write_);
    }
    void put() { [[maybe_unused]] ssize_t n = ::write(write_, "x", 1); }
    int poll_fd() const override { return read_; }
    void on_ready(short) override {
        char buf[16];
        // The pipe is non-blocking, so the read that finds it empty returns -1 and ends the loop;
        // a blocking one would hang here.
        while (::read(read_, buf, sizeof buf) > 0) {
        }
        ++times;
        if (then) then();
    }
    int times = 0;
    std::function<void()> then;

  private:
    int read_ = -1, write_ = -1;
};

// A stop (Ctrl-Z) in the middle of a wait: the reply came while the program was stopped, and
// the deadline passed meanwhile. The reply is read, not taken for a time-out.
TEST(PollPump, AfterAStopWhatCameMeanwhileIsReadBeforeTheDeadlineIsJudged) {
    FakeClock clock(0);
    PollPump pump(clock);
    PipeSource stop, reply;
    // Declared after the pump and the sources, so the registrations are destroyed first, while
    // both still exist.
    SourceRegistration stop_registration(pump, stop), reply_registration(pump, reply);
    // The reply is written only once the stop is being served, and the clock then stands at 60 s
    // against a deadline of 3 s: the wait succeeds only if the pump looks at its sources again
    // before giving up.
    stop.then = [&] {
        reply.put();
        clock.advance_us(60 * us_per_s);
        pump.resumed();
    };
    stop.put();
    const std::int64_t deadline = clock.now_us() + 3 * us_per_s;
    EXPECT_TRUE(pump.wait_until([&] { return reply.times > 0; }, deadline));
    EXPECT_EQ(stop.times, 1);
}

TEST(Keyboard, TrapTakesKeysAwayBeforeTheQueue) {
    testing::FakePlatform p;
    int trapped = 0;
    {
        KeyTrapGuard guard(p.keyboard, [&](const Key& k) {
            if (k == keys::space) return ++trapped, true;
            return false;
        });
        p.keyboard.push(keys::space);
        // With Ctrl this key does not equal keys::space, so the trap returns false and it is
        // queued.
        p.keyboard.push(Key{' ', scan::space, mod_ctrl});
    }
    p.keyboard.push(keys::space);
    EXPECT_EQ(trapped, 1);
    EXPECT_EQ(p.keyboard.queued(), 2u);
    p.keyboard.flush();
    EXPECT_FALSE(p.keyboard.key_waiting());
}

TEST(Clock, TicksAt18Point2PerSecond) {
    FakeClock c(0);
    c.advance_us(us_per_s);
    EXPECT_EQ(c.ticks(), 18);
    // Ticks follow the total time: 5 s at 18.2 gives 91, where whole ticks added per step, 18 and
    // 72, would give 90.
    c.advance_us(4 * us_per_s);
    EXPECT_EQ(c.ticks(), 91);
}

}  // namespace
}  // namespace host
