// One rotator client that floods the daemon, on the fake clock: repeated stops and resets wait
// as one, the daemon's own queue has a bound and the commands that would pass it are refused,
// and a move asked for after the flood starts at once and ends where it was sent.
#include <gtest/gtest.h>

#include "tests/rotd/dish_fixture.h"

namespace rotd {
namespace {

using testing::azimuth_apart;
using testing::DishTest;

constexpr double tolerance = pointing::default_tolerance;

TEST_F(DishTest, RepeatedStopsAndResetsWaitAsOne) {
    struct Case {
        const char* name;
        std::function<int(Dish&)> command;
        std::vector<std::string> sent;  // the frames of the flood on the line
        const char* logged;
    };
    const Case cases[] = {
        {"R 1", [](Dish& d) { return d.reset(1); }, {"RA", "RE"}, "reset of both drives"},
        {"S", [](Dish& d) { return d.stop(); }, {"XS1000"}, "stop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run_for(1.5);
        peer.writes.clear();
        lines.clear();
        for (int i = 0; i < 20000; ++i) ASSERT_EQ(c.command(dish), rprt::ok);
        EXPECT_LE(line.waiting(), c.sent.size() + 1) << "at most a poll besides";
        run_for(2.0);
        std::vector<std::string> sent = peer.data_of(protocol::cmd_misc);
        for (const std::string& j : peer.data_of(protocol::cmd_jog)) sent.push_back(j);
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), c.logged), 1) << "logged once";
    }
}

TEST_F(DishTest, AMoveAfterAFloodOfResetsStartsAtOnceAndArrives) {
    run_for(1.5);
    for (int i = 0; i < 20000; ++i) ASSERT_EQ(dish.reset(1), rprt::ok);
    ASSERT_EQ(dish.set_position(190.0, 35.0), rprt::ok);
    // Moving within a second: its jogs wait behind one reset per drive, no more.
    run_for(1.0);
    EXPECT_TRUE(model().az_axis().moving() || model().el_axis().moving());
    ASSERT_TRUE(run_until([&] { return !dish.moving(); }, 60));
    EXPECT_LE(azimuth_apart(dish_points().azimuth, 190.0), tolerance);
    EXPECT_LE(std::fabs(dish_points().elevation - 35.0), tolerance);
    const std::string s = dish.status();
    EXPECT_EQ(s.find("FAULT"), std::string::npos) << s;
    EXPECT_TRUE(logged("move done: azimuth 190.00, elevation 35.00"));
}

TEST_F(DishTest, AFullQueueRefusesWhatWouldQueueButNeverAStop) {
    run_for(1.5);
    // A queue filled by requests of the daemon's own that take the line's time.
    std::size_t queued = 0;
    for (;; ++queued) {
        LineRequest r;
        r.kind = RequestKind::misc;
        r.code = protocol::cmd_query;
        r.data = std::to_string(queued);
        if (!line.submit(std::move(r))) break;
        ASSERT_LT(queued, 100u);
    }
    EXPECT_EQ(queued, ControllerLine::max_own_waiting);
    EXPECT_TRUE(line.full());
    const std::size_t frames = peer.writes.size();
    EXPECT_EQ(dish.set_position(190.0, 35.0), rprt::busy);
    EXPECT_FALSE(dish.moving()) << "no move is taken that cannot start";
    EXPECT_EQ(dish.reset(1), rprt::busy);
    EXPECT_EQ(dish.stop(), rprt::ok);
    EXPECT_TRUE(line.waiting_for(RequestKind::stop)) << "the stop has its place all the same";
    run_for(0.05);
    ASSERT_GT(peer.writes.size(), frames);
    EXPECT_EQ(peer.data_of(protocol::cmd_jog), std::vector<std::string>{"XS1000"})
        << "and goes first";
    // Once the queue has drained, the same move is taken.
    ASSERT_TRUE(run_until([&] { return !line.full(); }, 5));
    EXPECT_EQ(dish.set_position(190.0, 35.0), rprt::ok);
}

}  // namespace
}  // namespace rotd
