// The stop on the way out, on the fake clock: it is sent whatever the controller does, its
// answer is waited for about a second (the exchange under way and the stop's own together,
// well inside the grace a signal gives), and the log says whether it was confirmed, and never
// that the halted move was done.
#include <gtest/gtest.h>

#include "tests/rotd/dish_fixture.h"

namespace rotd {
namespace {

using testing::DishTest;

TEST_F(DishTest, TheStopOnTheWayOutWaitsAboutASecondForItsAnswer) {
    struct Case {
        const char* name;
        std::function<void(sim::ControllerModel&)> line;
        bool confirmed;
        double azimuth;  // away from where the case before left the dish
    };
    const Case cases[] = {
        {"normal", [](sim::ControllerModel&) {}, true, 250.0},
        {"nak", [](sim::ControllerModel& m) { m.set_line_mode(sim::LineMode::nak); }, false, 100.0},
        {"silent", [](sim::ControllerModel& m) { m.set_line_mode(sim::LineMode::silent); }, false,
         250.0},
        {"delay 2800", [](sim::ControllerModel& m) { m.set_reply_delay_us(2'800'000); }, false,
         100.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model().back_to_normal();
        model().set_reply_delay_us(sim::base_reply_delay_us);
        ASSERT_EQ(dish.stop(), rprt::ok);
        run_for(1.5);
        ASSERT_EQ(dish.set_position(c.azimuth, 55.0), rprt::ok);
        run_for(0.7);
        ASSERT_TRUE(dish.moving());
        c.line(model());
        // Into the next exchange, so that one is under way when the signal comes.
        const std::size_t n = peer.writes.size();
        ASSERT_TRUE(run_until([&] { return peer.writes.size() > n; }, 1));
        lines.clear();
        const std::int64_t from = clock.now_us();
        dish.stop_on_exit();
        EXPECT_LE(clock.now_us() - from, 1'600'000);
        EXPECT_EQ(peer.data_of(protocol::cmd_jog).back(), "XS1000") << "sent all the same";
        EXPECT_EQ(logged("stopped the dish on the way out"), c.confirmed);
        EXPECT_EQ(logged("stop not confirmed"), !c.confirmed);
        EXPECT_FALSE(logged("move done")) << "the move was halted, not done";
        EXPECT_FALSE(dish.moving());
    }
}

}  // namespace
}  // namespace rotd
