// The poller and the closed loop on the simulator's model, on the fake clock: moves end within
// the tolerance, the line is paced, the controller's failures and faults are reported.
#include <gtest/gtest.h>

#include "tests/rotd/dish_fixture.h"

namespace rotd {
namespace {

using testing::azimuth_apart;
using testing::DishTest;

// The tests drive the dish through its client calls, let run_for and run_until turn the line and
// the dish on the fake clock, then judge the outcome from three sides: where the model's axes
// really point, the frames the peer recorded, and the log lines. Most begin with a run of 1.5 s,
// because a move is refused until a first poll has given a position. Arrival is held to the same
// default tolerance the pointing code defines.
constexpr double tolerance = pointing::default_tolerance;

TEST_F(DishTest, IdleItPollsOnceASecondAndAnswersFromWhatItPolled) {
    EXPECT_EQ(dish.position().code, rprt::busy) << "nothing polled yet: starting";
    // The position() call above counts as a client asking, which brings a poll a second. One poll
    // at the start and one at each second up to 10 make 11; the lower bound of 10 leaves room for
    // a pace slightly over a second.
    run_for(10.05);
    const auto polls = peer.data_of(protocol::cmd_query);
    EXPECT_GE(polls.size(), 10u);
    EXPECT_LE(polls.size(), 11u);
    EXPECT_EQ(peer.writes.size(), polls.size()) << "nothing but polls while idle";
    const Position p = dish.position();
    ASSERT_EQ(p.code, rprt::ok);
    // The dish stands still, so the polled counts equal the model's, and both sides turn them into
    // degrees through the same site lines; only rounding may differ.
    EXPECT_NEAR(p.azimuth, dish_points().azimuth, 1e-9);
    EXPECT_NEAR(p.elevation, dish_points().elevation, 1e-9);
}

TEST_F(DishTest, MovesEndWithinTheToleranceOnEveryAxisAndDirection) {
    struct Case {
        double az, el;
    };
    // The order matters: each case starts where the one before ended. The fourth moves the
    // elevation alone only because the third left the azimuth at 150, and the second asks for just
    // 0.05 and 0.02 degrees.
    const Case cases[] = {
        {200.0, 30.0},    // far on both axes
        {200.05, 30.02},  // a hair away
        {150.0, 50.0},    // back east and up
        {150.0, 26.0},    // elevation only
        {100.0, 26.0},    // azimuth only, far
    };
    run_for(1.5);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.az << " " << c.el);
        ASSERT_EQ(dish.set_position(c.az, c.el), rprt::ok);
        ASSERT_TRUE(run_until([&] { return !dish.moving(); }, 120)) << "no end";
        EXPECT_LE(azimuth_apart(dish_points().azimuth, c.az), tolerance);
        EXPECT_LE(std::fabs(dish_points().elevation - c.el), tolerance);
        // moving() also turns false when a move is broken off by a fault or by silence, so arrival
        // is checked separately on each axis.
        EXPECT_TRUE(dish.azimuth_mover().arrived() && dish.elevation_mover().arrived());
    }
    EXPECT_TRUE(logged("move done: azimuth 100.0"));
    // One frame an exchange, and never two within 0.2 s of each other.
    for (std::size_t i = 1; i < peer.writes.size(); ++i)
        ASSERT_GE(peer.writes[i].at_us - peer.writes[i - 1].at_us, ControllerLine::min_gap_us)
            << "frames " << i - 1 << " and " << i;
    // A frame is five bytes around its data, so a jog with six data bytes takes 11, and 16 leaves
    // room for 11 data bytes.
    for (const auto& w : peer.writes) ASSERT_LE(w.frame.size(), 16u);
}

TEST_F(DishTest, LearnsWhichJogRaisesTheCountFromTheFirstJog) {
    // Set before the first jog, since the daemon learns the direction from that one. The peer
    // records each frame before it swaps the letters, so peer.writes keeps what the daemon sent,
    // not what the model read.
    peer.swap_jogs = true;  // on this controller east raises the count
    run_for(1.5);
    ASSERT_EQ(dish.set_position(200.0, 40.0), rprt::ok);
    ASSERT_TRUE(run_until([&] { return !dish.moving(); }, 120));
    EXPECT_LE(azimuth_apart(dish_points().azimuth, 200.0), tolerance);
    EXPECT_LE(std::fabs(dish_points().elevation - 40.0), tolerance);
    EXPECT_TRUE(logged("azimuth: jog W lowers the count on this controller; kept for this run"));
    EXPECT_TRUE(logged("elevation: jog U lowers the count on this controller; kept for this run"));
    // This is the letter as the daemon sends it: it writes E, the peer hands the model W, and the
    // count rises.
    EXPECT_EQ(dish.azimuth_mover().raise_letter(), 'E');
}

TEST_F(DishTest, ANewTargetReplacesTheOneUnderWay) {
    run_for(1.5);
    ASSERT_EQ(dish.set_position(100.0, 50.0), rprt::ok);
    run_for(1.0);
    // Without this check the second target could meet a dish at rest, and the test would prove
    // nothing about replacing a move.
    ASSERT_TRUE(dish.moving());
    ASSERT_EQ(dish.set_position(250.0, 30.0), rprt::ok);
    ASSERT_TRUE(run_until([&] { return !dish.moving(); }, 120));
    EXPECT_LE(azimuth_apart(dish_points().azimuth, 250.0), tolerance);
    EXPECT_LE(std::fabs(dish_points().elevation - 30.0), tolerance);
}

TEST_F(DishTest, RefusesTargetsOutsideTheLimitsAndMovesNothing) {
    run_for(1.5);
    const Limits l = dish.limits();
    const std::size_t before = peer.writes.size();
    // Each pair breaks one limit only; 180 and 40 are inside the range, so a refusal can come only
    // from the other value.
    for (const auto& [az, el] : {std::pair{l.max_az + 1.0, 40.0}, std::pair{180.0, l.max_el + 1.0},
                                 std::pair{180.0, l.min_el - 1.0}, std::pair{1000.0, 40.0}}) {
        EXPECT_EQ(dish.set_position(az, el), rprt::invalid) << az << " " << el;
    }
    run_for(idle_poll_us / 1e6);  // nobody has asked for the position: polls at the idle pace
    EXPECT_TRUE(peer.data_of(protocol::cmd_jog).empty());
    EXPECT_FALSE(dish.moving());
    EXPECT_GT(peer.writes.size(), before);  // the polls go on
    const auto refusals = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("refused: beyond the limits") != std::string::npos;
    });
    EXPECT_EQ(refusals, 1) << "the first refusal is logged, the ones after it are not";
}

TEST_F(DishTest, StopGoesFirstAndStopsBothAxes) {
    run_for(1.5);
    ASSERT_EQ(dish.set_position(100.0, 55.0), rprt::ok);
    run_for(1.0);
    ASSERT_TRUE(model().az_axis().moving() || model().el_axis().moving());
    ASSERT_EQ(dish.stop(), rprt::ok);
    // The move is over for clients as soon as stop() returns, before the loop has run again to
    // send the frame.
    EXPECT_FALSE(dish.moving());
    run_for(1.0);
    // As the last jog frame, it also shows that no leftover jog followed the stop and set an axis
    // going again.
    EXPECT_EQ(peer.data_of(protocol::cmd_jog).back(), "XS1000");
    EXPECT_FALSE(model().az_axis().moving() || model().el_axis().moving());
}

TEST_F(DishTest, MovesByHandUntilStopped) {
    run_for(1.5);
    const double az0 = dish_points().azimuth, el0 = dish_points().elevation;
    // A move by hand has no target, so it runs until the stop below.
    ASSERT_EQ(dish.move(direction::right, 20, no_client), rprt::ok);
    run_for(3.0);
    ASSERT_EQ(dish.move(direction::up, 80, no_client), rprt::ok);  // the azimuth goes on meanwhile
    run_for(2.0);
    ASSERT_EQ(dish.stop(), rprt::ok);
    // Time for the stop to reach the line and for the axes to come to rest before az1 is taken.
    run_for(3.0);
    EXPECT_GT(dish_points().azimuth, az0 + 1.0) << "right is clockwise";
    EXPECT_GT(dish_points().elevation, el0 + 1.0);
    const double az1 = dish_points().azimuth;
    run_for(3.0);
    EXPECT_EQ(dish_points().azimuth, az1) << "it stays stopped";
    EXPECT_EQ(dish.move(32, 50, no_client), rprt::invalid);  // no diagonal moves
    EXPECT_EQ(dish.move(direction::left, 101, no_client), rprt::invalid);
}

TEST_F(DishTest, ParkResetAndInfo) {
    EXPECT_EQ(dish.info(), "MX8100 test") << "the daemon's own words, before any reply";
    run_for(1.5);
    // The default site has no park position; ParkedDish below supplies one.
    EXPECT_EQ(dish.park(), rprt::not_available);
    EXPECT_EQ(dish.reset(2), rprt::invalid);
    ASSERT_EQ(dish.reset(1), rprt::ok);
    run_for(1.0);
    const auto misc = peer.data_of(protocol::cmd_misc);
    // One reset sends a frame for each drive. Comparing the whole list also shows that the refused
    // reset(2) sent nothing.
    EXPECT_EQ(misc, (std::vector<std::string>{"RA", "RE"}));
    EXPECT_EQ(dish.info(), "MX8100 test") << "unchanged by the controller's replies";
}

class ParkedDish : public DishTest {
  protected:
    // with_park() is static because it makes the base's argument, before any part of the object
    // exists.
    ParkedDish() : DishTest(with_park()) {}
    static pointing::SiteValues with_park() {
        pointing::SiteValues v = testing::sim_site();
        v.park_azimuth = 180.0;
        v.park_elevation = 45.0;
        return v;
    }
};

// A southern dish faces north: its azimuth range runs through 0, told to clients with its west
// end below 0 (-180..+180), and the daemon keeps the real range.
class SouthernDish : public DishTest {
  protected:
    // The model keeps its usual counts; only the site's lines differ, so the same count reads as
    // another direction.
    SouthernDish() : DishTest(sydney()) {}
    static pointing::SiteValues sydney() {
        pointing::SiteValues v;
        v.latitude = -33.52;
        v.longitude = 151.13;
        v.sightings[0] = {150.0, 30000, 20000};
        v.sightings[1] = {160.0, 40000, 20500};
        return v;
    }
};

// A range through north cannot be told as 0..360: it is told with its west end below 0, as
// -180..+180 clients (gpredict's azimuth type 1) send their targets, and both forms are taken.
TEST_F(SouthernDish, ReportsItsRangeThroughNorthWithTheWestEndBelowZero) {
    const pointing::AzimuthRange& range = site.azimuth_range();
    ASSERT_TRUE(range.through_north());
    const Limits l = dish.limits();
    // With a range from 285 through north to 80, say, the limits told would be -75 and 80.
    EXPECT_DOUBLE_EQ(l.min_az, range.min - 360.0);
    EXPECT_DOUBLE_EQ(l.max_az, range.max);
    EXPECT_LT(l.min_az, 0.0);
    EXPECT_EQ(l.min_el, site.elevation_range().min);
    run_for(1.5);
    const double el = (l.min_el + l.max_el) / 2;
    EXPECT_EQ(dish.set_position(180.0, el), rprt::invalid) << "behind the dish";
    EXPECT_EQ(dish.set_position(2.0, el), rprt::ok) << "just east of north";
    EXPECT_EQ(dish.set_position(l.min_az + 1.0, el), rprt::ok) << "west of north, below 0";
    // This is the target above plus 360: one direction in two notations. No time passes between
    // these calls, so they test acceptance, not arrival.
    EXPECT_EQ(dish.set_position(range.min + 1.0, el), rprt::ok) << "the same, as 0..360";
}

TEST_F(ParkedDish, ParkMovesToTheParkPosition) {
    run_for(1.5);
    ASSERT_EQ(dish.park(), rprt::ok);
    ASSERT_TRUE(run_until([&] { return !dish.moving(); }, 120));
    EXPECT_LE(azimuth_apart(dish_points().azimuth, 180.0), tolerance);
    EXPECT_LE(std::fabs(dish_points().elevation - 45.0), tolerance);
}

TEST_F(DishTest, TheControllersFailuresAreTheClientsErrors) {
    struct Case {
        sim::LineMode mode;
        int code;
        const char* logged;
    };
    const Case cases[] = {
        {sim::LineMode::silent, rprt::timeout, "controller: no answer"},
        {sim::LineMode::nak, rprt::rejected, "controller: refused (NAK)"},
        {sim::LineMode::offline, rprt::io_error, "controller: off line"},
    };
    dish.position();  // a client asks for the position: a poll a second
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        run_for(1.5);
        ASSERT_EQ(dish.position().code, rprt::ok);
        model().set_line_mode(c.mode);
        // In the first case the last good answer came at about 1.0 s and is asked for at 3.5 s, so
        // it is some 2.5 s old.
        run_for(2.0);
        EXPECT_EQ(dish.position().code, rprt::ok) << "fresh for 3 s";
        // Now 8 s since the failure began: longer than the 3 s an answer stays fresh and the 3 s
        // time-out together.
        run_for(6.0);
        EXPECT_EQ(dish.position().code, c.code);
        EXPECT_EQ(dish.set_position(180.0, 40.0), c.code) << "no move without a position";
        EXPECT_TRUE(logged(c.logged));
        model().back_to_normal();
        ASSERT_TRUE(run_until([&] { return dish.position().code == rprt::ok; }, 10));
        EXPECT_TRUE(logged("the controller answers again"));
    }
}

TEST_F(DishTest, ARefusalFreesTheLineWithoutWaitingOutTheTimeOut) {
    dish.position();  // a client asks for the position: a poll a second
    run_for(1.5);
    model().set_line_mode(sim::LineMode::nak);
    const auto before = model().counters().refused;
    run_for(3.0);
    // Polls go on at their pace; waiting out each refusal's 3 s would allow one.
    EXPECT_GE(model().counters().refused - before, 3'000u / default_poll_ms - 1);
}

TEST_F(DishTest, APortThatFailsIsOpenedAgainUntilItComesBack) {
    run_for(1.5);
    ASSERT_EQ(dish.position().code, rprt::ok);
    const int opens = opener.opens();
    opener.last()->hang_up();  // the adapter pulled out
    // hang_up() breaks only the port now open; this makes the attempts to open it again fail as
    // well.
    opener.fail_with(
        host::SerialError{host::SerialFault::no_device, ENOENT, "/tmp/mx8k-test-adapter"});
    run_for(5.0);
    EXPECT_EQ(dish.position().code, rprt::io_error);
    EXPECT_TRUE(logged("controller: serial error"));
    // Failed attempts count too, so at least three are needed within the 5 s.
    EXPECT_GT(opener.opens(), opens + 2) << "tried again at each poll";
    opener.succeed();  // plugged in again
    ASSERT_TRUE(run_until([&] { return dish.position().code == rprt::ok; }, 5));
    EXPECT_TRUE(logged("the controller answers again"));
}

TEST_F(DishTest, AMoveEndsWhenTheControllerFallsSilent) {
    run_for(1.5);
    ASSERT_EQ(dish.set_position(100.0, 55.0), rprt::ok);
    run_for(0.5);
    model().set_line_mode(sim::LineMode::silent);
    // The polled position steers the move, so it cannot go on once the answers stop.
    ASSERT_TRUE(run_until([&] { return !dish.moving(); }, 20));
    EXPECT_TRUE(logged("move ended: the controller does not answer"));
}

TEST_F(DishTest, ADriveFaultDuringAMoveEndsItAndIsReported) {
    run_for(1.5);
    ASSERT_EQ(dish.set_position(100.0, 55.0), rprt::ok);
    run_for(1.0);
    // Only the azimuth fails; the elevation drive is still healthy and would run on without a stop
    // of its own.
    model().set_axis_fault(sim::AxisId::az, 41, clock.now_us());  // Jammed
    ASSERT_TRUE(run_until([&] { return !dish.moving(); }, 20));
    EXPECT_TRUE(logged("move ended: the azimuth drive reports Jammed"));
    EXPECT_NE(dish.status().find("FAULT_AZ"), std::string::npos) << dish.status();
    // The move ends inside the loop above; this second lets its stop frame get onto the line.
    run_for(1.0);
    EXPECT_EQ(peer.data_of(protocol::cmd_jog).back(), "XS1000") << "the elevation stops too";
}

TEST_F(DishTest, StatusWordsWhileMoving) {
    run_for(1.5);
    EXPECT_EQ(dish.status(), "");
    ASSERT_EQ(dish.set_position(250.0, 50.0), rprt::ok);
    run_for(1.5);
    const std::string s = dish.status();
    // The trailing space here and in the searches below makes each one match a whole status word.
    EXPECT_TRUE(s.starts_with("MOVING MOVING_AZ ")) << s;
    EXPECT_NE(s.find("MOVING_RIGHT "), std::string::npos) << s;  // clockwise, to 250
    EXPECT_NE(s.find("MOVING_UP "), std::string::npos) << s;
}

TEST_F(DishTest, StopOnTheWayOutWhenMoving) {
    run_for(1.5);
    dish.stop_on_exit();
    EXPECT_TRUE(peer.data_of(protocol::cmd_jog).empty()) << "still: no stop frame";
    ASSERT_EQ(dish.set_position(100.0, 55.0), rprt::ok);
    run_for(0.7);
    // No run_for follows: stop_on_exit() works the line itself until the stop is out, as the
    // daemon's loop no longer turns at that point.
    dish.stop_on_exit();
    EXPECT_EQ(peer.data_of(protocol::cmd_jog).back(), "XS1000");
    EXPECT_TRUE(logged("stopped the dish on the way out"));
}

}  // namespace
}  // namespace rotd
