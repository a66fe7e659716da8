#include "host/event_pump.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(p.clock.now_us() - start, 1500 * us_per_ms);
}

TEST(FakePump, IdleKeysComeOnlyWhenTheProgramWaitsWithoutDeadline) {
    testing::FakePlatform p;
    p.keys.press(keys::enter);
    p.pump.sleep_ms(200);  // a pause: the operator's key is not typed yet
    EXPECT_FALSE(p.keyboard.key_waiting());
    EXPECT_EQ(p.keyboard.read_key(), keys::enter);
}

TEST(FakePump, StallsInsteadOfHangingWhenTheScriptIsOver) {
    testing::FakePlatform p;
    EXPECT_THROW(p.keyboard.read_key(), Stalled);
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
    c.advance_us(4 * us_per_s);
    EXPECT_EQ(c.ticks(), 91);
}

}  // namespace
}  // namespace host
