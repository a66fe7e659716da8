// What the controller reports that forbids the daemon to drive an axis, and the rotator
// clients' moves refused for it (RPRT -6), so that a tracker disengages where it would
// otherwise be told all is well while nothing moves.
#include "rotd/motion_guard.h"

#include <gtest/gtest.h>

#include "tests/rotd/dish_fixture.h"

namespace rotd {
namespace {

using testing::DishTest;

TEST(MotionGuard, DriveFaultsAndTheAlarmsOfAnAxisForbidIt) {
    struct Case {
        int az_status, el_status, system;
        bool az, el;  // forbidden
        const char* why;
    };
    const Case cases[] = {
        {' ', ' ', ' ', false, false, ""},
        {37, 36, ' ', false, false, ""},  // moving
        {34, 35, ' ', false, false, ""},  // at a limit: the mover's own care
        {41, ' ', ' ', true, false, "the azimuth drive reports Jammed"},
        {' ', 40, ' ', false, true, "the elevation drive reports RunAway"},
        {' ', 47, ' ', false, true, "the elevation drive reports Overcurrent"},
        {' ', ' ', 33, false, false, ""},  // Low Battery
        {' ', ' ', 34, true, false, "the controller's system alarm 34 (Azimuth Drive)"},
        {' ', ' ', 35, false, true, "the controller's system alarm 35 (Elevation Drive)"},
        {' ', ' ', 36, true, false, "(Azim Count)"},
        {' ', ' ', 37, false, true, "(Elev Count)"},
        {' ', ' ', 38, true, false, "(Azim Limit)"},
        {' ', ' ', 39, false, true, "(Elev Limit)"},
        {' ', ' ', 40, true, true, "(Az/El Flag)"},
        {' ', ' ', 41, true, false, "(Azim Slow)"},
        {' ', ' ', 42, false, true, "(Elev Slow)"},
        {' ', ' ', 43, false, false, ""},  // Comm Port
        {' ', ' ', 47, true, true, "alarm 47 (unknown to this daemon)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.az_status << " " << c.el_status << " " << c.system);
        protocol::StatusReply s;
        s.az_status = static_cast<std::uint8_t>(c.az_status);
        s.el_status = static_cast<std::uint8_t>(c.el_status);
        s.system_status = static_cast<std::uint8_t>(c.system);
        EXPECT_EQ(forbids_motion(s, Axis::azimuth), c.az);
        EXPECT_EQ(forbids_motion(s, Axis::elevation), c.el);
        const host::Result<void> allowed =
            motion_allowed(s, c.az ? Axis::azimuth : Axis::elevation);
        if (*c.why == '\0') {
            EXPECT_TRUE(allowed) << allowed.reason();
        } else {
            EXPECT_FALSE(allowed);
            EXPECT_NE(allowed.reason().find(c.why), std::string::npos) << allowed.reason();
        }
    }
}

class MotionRefusalTest : public DishTest {
  protected:
    MotionRefusalTest() { run_for(1.5); }  // the position is known

    long count_logged(const std::string& part) const {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(part) != std::string::npos;
        });
    }
};

// A tracker repeating its P every 0.8 s at a jammed azimuth drive: each refused, one line in
// the log, and nothing sent to the controller but its polls; once the fault clears, moves go.
TEST_F(MotionRefusalTest, AJammedDriveRefusesTheMovesThatNeedItAndLogsItOnce) {
    model().set_axis_fault(sim::AxisId::az, 41, clock.now_us());
    run_for(1.5);
    const std::size_t jogs = peer.data_of(protocol::cmd_jog).size();
    const std::size_t lines_before = lines.size();
    for (int i = 0; i < 100; ++i) {  // 80 s
        ASSERT_EQ(dish.set_position(200.0 + 0.01 * i, 33.0), rprt::io_error) << i;
        run_for(0.8);
    }
    EXPECT_EQ(dish.move(direction::left, 50, 3), rprt::io_error);
    EXPECT_EQ(peer.data_of(protocol::cmd_jog).size(), jogs) << "no jog at all";
    EXPECT_EQ(count_logged("refused: the azimuth drive reports Jammed"), 1);
    EXPECT_LE(lines.size() - lines_before, 2u) << "the log is not flooded";
    EXPECT_NE(dish.status().find("FAULT_AZ"), std::string::npos) << dish.status();

    // What needs only the elevation goes.
    const Position p = dish.position();
    ASSERT_EQ(p.code, rprt::ok);
    EXPECT_EQ(dish.set_position(p.azimuth, p.elevation + 3.0), rprt::ok);
    EXPECT_EQ(dish.stop(), rprt::ok);
    EXPECT_EQ(dish.move(direction::up, 50, 3), rprt::ok);
    EXPECT_EQ(dish.stop(), rprt::ok);

    model().set_axis_fault(sim::AxisId::az, 0, clock.now_us());
    run_for(1.5);
    EXPECT_EQ(count_logged("rotator moves are taken again"), 1);
    EXPECT_EQ(dish.set_position(200.0, 33.0), rprt::ok);
}

TEST_F(MotionRefusalTest, AnAlarmOfAnAxisRefusesTheMovesThatNeedIt) {
    struct Case {
        int alarm;
        int azimuth_move, elevation_move;  // the answers to M 16 and M 2
    };
    const Case cases[] = {
        {33, rprt::ok, rprt::ok},              // Low Battery
        {34, rprt::io_error, rprt::ok},        // Azimuth Drive
        {35, rprt::ok, rprt::io_error},        // Elevation Drive
        {40, rprt::io_error, rprt::io_error},  // Az/El Flag
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alarm);
        model().set_system_alarm(c.alarm);
        dish.position();  // a client asks for the position: a poll a second
        run_for(1.5);
        const int both = c.azimuth_move != rprt::ok ? c.azimuth_move : c.elevation_move;
        EXPECT_EQ(dish.set_position(200.0, 33.0), both);
        EXPECT_EQ(dish.stop(), rprt::ok);
        EXPECT_EQ(dish.move(direction::right, 50, 3), c.azimuth_move);
        EXPECT_EQ(dish.move(direction::up, 50, 3), c.elevation_move);
        EXPECT_EQ(dish.stop(), rprt::ok);
        model().set_system_alarm(0);
        run_for(2.0);
    }
    EXPECT_EQ(count_logged("refused: the controller's system alarm 34 (Azimuth Drive)"), 1);
}

}  // namespace
}  // namespace rotd
