// A hand move (M) on the fake clock: it belongs to the client that sent it, lasts while that
// client renews it, and ends when the client goes, so that a tracker that dies mid-move leaves
// no dish driving.
#include <gtest/gtest.h>

#include "tests/rotd/dish_fixture.h"

namespace rotd {
namespace {

using testing::DishTest;

class HandMoveTest : public DishTest {
  protected:
    HandMoveTest() { run_for(1.5); }  // the position is known

    // The dish and the daemon have both come to rest within a second and a half.
    void expect_stopped() {
        run_for(1.5);
        EXPECT_FALSE(dish.moving());
        EXPECT_FALSE(model().az_axis().moving() || model().el_axis().moving());
        EXPECT_EQ(peer.data_of(protocol::cmd_jog).back(), "XS1000");
        const double az = dish_points().azimuth;
        run_for(3.0);
        EXPECT_EQ(dish_points().azimuth, az) << "it stays stopped";
    }
};

TEST_F(HandMoveTest, LastsWhileItsClientRenewsIt) {
    const double az0 = dish_points().azimuth;
    ASSERT_EQ(dish.move(direction::right, 20, 7), rprt::ok);
    EXPECT_TRUE(logged("move by hand (M 16), for 5000 ms unless sent again"));
    for (int i = 0; i < 4; ++i) {  // renewed every 3 s: 12 s in all
        run_for(3.0);
        ASSERT_TRUE(dish.moving()) << "renewal " << i;
        ASSERT_EQ(dish.move(direction::right, 20, 7), rprt::ok);
    }
    const std::int64_t last = clock.now_us();
    ASSERT_TRUE(run_until([&] { return !dish.moving(); }, 10));
    EXPECT_GE(clock.now_us() - last, 5 * host::us_per_s);
    EXPECT_LE(clock.now_us() - last, 5 * host::us_per_s + 300 * host::us_per_ms);
    EXPECT_TRUE(logged("hand move ended: not sent again within 5000 ms"));
    EXPECT_GT(dish_points().azimuth, az0 + 1.0) << "it did move, clockwise";
    expect_stopped();
}

TEST_F(HandMoveTest, EndsWhenItsClientGoes) {
    ASSERT_EQ(dish.move(direction::right, 80, 7), rprt::ok);
    ASSERT_EQ(dish.move(direction::up, 80, 8), rprt::ok);
    run_for(2.0);
    dish.client_gone(9);  // another client: nothing of its own moves
    run_for(0.5);
    ASSERT_TRUE(dish.moving());
    EXPECT_FALSE(logged("hand move ended"));
    dish.client_gone(7);
    EXPECT_FALSE(dish.moving());
    EXPECT_TRUE(logged("hand move ended: its client has gone"));
    expect_stopped();
}

TEST_F(HandMoveTest, AMoveToATargetOutlivesItsClient) {
    ASSERT_EQ(dish.move(direction::right, 80, 7), rprt::ok);
    run_for(1.0);
    ASSERT_EQ(dish.set_position(100.0, 55.0), rprt::ok);  // a target takes over
    dish.client_gone(7);
    EXPECT_TRUE(dish.moving());
    run_for(7.0);
    EXPECT_FALSE(logged("hand move ended"));
}

}  // namespace
}  // namespace rotd
