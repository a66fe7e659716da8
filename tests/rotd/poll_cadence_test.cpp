// How often the daemon polls while the dish is still: once a second while a client asks for
// the position, every 2.5 s when nobody has for 10 s, so that the line is mostly free and the
// position still fresh whenever it is asked for.
#include <gtest/gtest.h>

#include <string>

#include "protocol/commands.h"
#include "tests/rotd/dish_fixture.h"

namespace rotd {
namespace {

using testing::DishTest;

class PollCadence : public DishTest {
  protected:
    PollCadence() : DishTest(testing::sim_site(), sim::ModelConfig{}) {}  // 2400 bit/s

    std::size_t polls() const { return peer.data_of(protocol::cmd_query).size(); }
    // Polls over the next `seconds`, and whether the position was fresh at every wake-up.
    std::size_t polls_over(double seconds, bool& always_fresh) {
        const std::size_t before = polls();
        run_until(
            [&] {
                // (status() says so without counting as an ask)
                if (dish.status().find("NO_POSITION") != std::string::npos) always_fresh = false;
                return false;
            },
            seconds);
        return polls() - before;
    }
};

TEST_F(PollCadence, SlowWhileNobodyAsksOnceASecondForTenSecondsAfterAnAsk) {
    run_for(1.0);
    bool fresh = true;
    // Nobody has asked: at most one poll in 2.5 s, about 7 % of the line.
    const std::size_t idle = polls_over(30.0, fresh);
    EXPECT_GE(idle, 11u);
    EXPECT_LE(idle, 13u);
    EXPECT_TRUE(fresh) << "the position went stale between the idle polls";

    // A client asks: a poll a second from then on, for 10 s since it last asked.
    ASSERT_EQ(dish.position().code, rprt::ok);
    const std::size_t asked = polls_over(9.5, fresh);
    EXPECT_GE(asked, 9u);
    EXPECT_LE(asked, 10u);
    ASSERT_EQ(dish.position().code, rprt::ok);
    EXPECT_GE(polls_over(9.5, fresh), 9u) << "each ask keeps the pace for 10 s more";
    run_for(1.0);
    const std::size_t after = polls_over(20.0, fresh);
    EXPECT_GE(after, 7u);
    EXPECT_LE(after, 9u) << "back to the idle pace 10 s after the last ask";
    EXPECT_TRUE(fresh);
}

// A frame client's own polls are its own: they stand for the daemon's poll, but do not hold
// the daemon at a poll a second.
TEST_F(PollCadence, AFrameClientsStatusIsAPollButNoAsk) {
    run_for(1.0);
    const std::size_t before = polls();
    for (int i = 0; i < 20; ++i) {
        const protocol::Command q = protocol::query();
        line.submit({RequestKind::client, 0, q.code, q.data,
                     [this](const session::Result& r) { dish.client_result(r); }, 1,
                     clock.now_us()});
        run_for(0.5);
    }
    // Each client status puts the daemon's own next poll off by a whole idle interval: the
    // only Queries on the line are the client's.
    EXPECT_EQ(polls() - before, 20u);
    run_for(10.0);
    EXPECT_LE(polls() - before, 20u + 4u) << "the idle pace once the client is quiet";
    EXPECT_GE(polls() - before, 20u + 3u);
}

}  // namespace
}  // namespace rotd
