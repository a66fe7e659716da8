// The plan of a move once the drive's rates are measured, on the simulator's model and the
// fake clock, at several drive rates (the line at the controller's own 2400 bit/s): short,
// medium and long moves arrive within the tolerance, never pass the target by more than it,
// and the axis runs on to its target instead of stopping short and starting again.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "protocol/commands.h"
#include "tests/rotd/dish_fixture.h"

namespace rotd {
namespace {

struct PlanCase {
    int rate;           // the drive's fast rate, counts a second
    double az_degrees;  // how far the measured move goes (the elevation stays)
};

sim::ModelConfig drive_at(int rate) {
    sim::ModelConfig c;
    c.rate = rate;
    return c;
}

class MovePlan : public testing::DishTest, public ::testing::WithParamInterface<PlanCase> {
  protected:
    MovePlan() : DishTest(testing::sim_site(), drive_at(GetParam().rate)) {}

    // The first move of the run learns the jogs' directions and rates.
    void learn() {
        run_for(1.5);
        ASSERT_EQ(dish.set_position(150.0, 30.0), rprt::ok);
        ASSERT_TRUE(run_until([&] { return !dish.moving(); }, 600)) << jogs();
        run_for(1.5);
    }
    std::string jogs() const {
        std::string s;
        for (const std::string& d : peer.data_of(protocol::cmd_jog)) s += d + " ";
        return s;
    }
};

TEST_P(MovePlan, ArrivesWithinTheToleranceWithoutPassingItOrStoppingShort) {
    learn();
    const double tolerance = site.azimuth_tolerance_counts();
    const double target =
        site.azimuth_count_for(150.0 + GetParam().az_degrees, model().az()).value();
    const int sign = target > model().az() ? 1 : -1;
    const double distance = std::fabs(target - model().az());
    const std::size_t jogs_before = peer.data_of(protocol::cmd_jog).size();
    ASSERT_EQ(dish.set_position(150.0 + GetParam().az_degrees, 30.0), rprt::ok);

    double passed_by = 0;  // counts beyond the target in the move's direction
    int stood_short = 0;   // samples, a tenth of a second apart, that found it still short
    int last = model().az();
    const std::int64_t start = clock.now_us();
    std::int64_t next_sample = start;
    ASSERT_TRUE(run_until(
        [&] {
            passed_by = std::max(passed_by, (model().az() - target) * sign);
            if (clock.now_us() >= next_sample) {
                next_sample = clock.now_us() + 100'000;
                if (model().az() == last && std::fabs(model().az() - target) > tolerance &&
                    clock.now_us() > start + 500'000)
                    ++stood_short;
                last = model().az();
            }
            return !dish.moving();
        },
        600))
        << jogs();
    std::string jogs_of_move;
    int slow_jogs = 0;
    const auto all = peer.data_of(protocol::cmd_jog);
    for (std::size_t i = jogs_before; i < all.size(); ++i) {
        jogs_of_move += all[i] + " ";
        if (all[i][1] == 'S') ++slow_jogs;
    }

    EXPECT_LE(std::fabs(model().az() - target), tolerance) << jogs_of_move;
    EXPECT_LE(passed_by, tolerance) << jogs_of_move;
    EXPECT_EQ(stood_short, 0) << jogs_of_move;
    EXPECT_TRUE(dish.azimuth_mover().arrived()) << jogs_of_move;
    // Slow jogs only for what a fast one cannot do well: a drive slow enough that the fast jog
    // would last at least a few tens of milliseconds needs none.
    if (distance / GetParam().rate > 0.05) {
        EXPECT_EQ(slow_jogs, 0) << jogs_of_move;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, MovePlan,
                         ::testing::Values(PlanCase{200, 0.2}, PlanCase{200, 1}, PlanCase{200, 5},
                                           PlanCase{200, 90}, PlanCase{500, 0.2},
                                           PlanCase{500, -0.2}, PlanCase{500, 1}, PlanCase{500, -5},
                                           PlanCase{500, 90}, PlanCase{2000, 0.2},
                                           PlanCase{2000, 1}, PlanCase{2000, 5},
                                           PlanCase{2000, 90}),
                         [](const auto& info) {
                             const double d = info.param.az_degrees;
                             return "Rate" + std::to_string(info.param.rate) +
                                    (d < 0 ? "Minus" : "Plus") +
                                    std::to_string(static_cast<int>(std::fabs(d) * 10)) + "Tenths";
                         });

}  // namespace
}  // namespace rotd
