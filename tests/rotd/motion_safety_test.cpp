// What the closed loop must never do, on the simulator's model and the fake clock: drive an
// axis away from its target or past a limit, whatever the controller's pace, a reply altered on
// the line, noise, a stop in the middle of a move or a controller whose jogs turn round.
// Each test watches the simulated dish itself, not only what the daemon says of it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "protocol/fields.h"
#include "tests/rotd/dish_fixture.h"

namespace rotd {
namespace {

using testing::DishTest;

constexpr double tolerance = pointing::default_tolerance;

// How far the dish strayed while a move to (az, el) ran: the worst growth of each axis's
// distance to its target count over the distance at the start, and the counts it reached.
struct Watch {
    double az_target = 0, el_target = 0;
    double az_start = 0, el_start = 0;
    double az_strayed = 0, el_strayed = 0;
    double az_low = 1e9, az_high = -1e9, el_low = 1e9, el_high = -1e9;

    void sample(double az, double el) {
        az_strayed = std::max(az_strayed, std::fabs(az - az_target) - az_start);
        el_strayed = std::max(el_strayed, std::fabs(el - el_target) - el_start);
        az_low = std::min(az_low, az);
        az_high = std::max(az_high, az);
        el_low = std::min(el_low, el);
        el_high = std::max(el_high, el);
    }
};

class MotionSafety : public DishTest {
  protected:
    explicit MotionSafety(pointing::SiteValues v = testing::sim_site(),
                          sim::ModelConfig c = testing::fast_sim())
        : DishTest(std::move(v), std::move(c)) {}

    Watch watch_move_to(double az, double el) {
        Watch w;
        w.az_target = site.azimuth_count_for(az, model().az()).value();
        w.el_target = site.elevation_count_for(el).value();
        w.az_start = std::fabs(model().az() - w.az_target);
        w.el_start = std::fabs(model().el() - w.el_target);
        return w;
    }
    // Runs until done() or the time is up, sampling the simulated dish at every wake-up.
    bool run_watching(Watch& w, const std::function<bool()>& done, double seconds) {
        return run_until(
            [&] {
                w.sample(model().az(), model().el());
                return done();
            },
            seconds);
    }
    bool arrived_at(double az, double el) {
        return testing::azimuth_apart(dish_points().azimuth, az) <= tolerance &&
               std::fabs(dish_points().elevation - el) <= tolerance;
    }
    // Every jog frame's data, for the messages.
    std::string jogs() const {
        std::string s;
        for (const std::string& d : peer.data_of(protocol::cmd_jog)) s += d + " ";
        return s;
    }
    std::string log_text() const {
        std::string s;
        for (const std::string& l : lines) s += l + "\n";
        return s;
    }
};

// The slack the counts may stray by: what a slow jog covers in one exchange's time, for a
// jog that a report shows overshooting.
constexpr double stray_counts = 60;

TEST_F(MotionSafety, ALateControllerIsFollowedTheRightWay) {
    // Each reply comes this late, inside the 3 s that the daemon waits for it.
    for (const int delay_ms : {0, 1500, 2000, 2500}) {
        SCOPED_TRACE(delay_ms);
        model().set_reply_delay_us(std::int64_t{delay_ms} * 1000);
        run_for(6.0);
        ASSERT_EQ(dish.position().code, rprt::ok);
        Watch w = watch_move_to(190.0, 35.0);
        ASSERT_EQ(dish.set_position(190.0, 35.0), rprt::ok);
        ASSERT_TRUE(run_watching(
            w, [&] { return !dish.moving(); }, 300))
            << jogs();
        EXPECT_TRUE(arrived_at(190.0, 35.0)) << log_text() << jogs();
        EXPECT_LE(w.az_strayed, stray_counts) << jogs();
        EXPECT_LE(w.el_strayed, stray_counts) << jogs();
        EXPECT_FALSE(logged("makes no progress")) << log_text();
        EXPECT_FALSE(logged("at its limit")) << log_text();
        // Back to the start for the next pace.
        ASSERT_EQ(dish.set_position(150.0, 45.0), rprt::ok);
        ASSERT_TRUE(run_until([&] { return !dish.moving(); }, 300));
    }
}

// Changes one status reply on the line: its azimuth count reads `shift` counts off, with its
// checksum made right again or left as it was.
struct AlterOneReply {
    AlterOneReply(testing::RecordingPeer& p, int reply, double by, bool fix)
        : peer(&p), which(reply), shift(by), fix_checksum(fix) {}

    testing::RecordingPeer* peer;
    int which;  // the reply, counted from the first azimuth jog frame
    double shift;
    bool fix_checksum;
    bool seen_jog = false;
    int replies = 0;
    int at = -1;  // the byte's offset in the reply being altered, -1 outside it
    std::uint8_t delta = 0;
    std::string digits;
    bool done = false;

    void operator()(std::vector<std::uint8_t>& bytes, std::int64_t) {
        for (const auto& w : peer->writes)
            if (w.frame.size() == 11 && w.frame[2] == protocol::cmd_jog &&
                (w.frame[3] == 'W' || w.frame[3] == 'E'))
                seen_jog = true;
        for (std::uint8_t& b : bytes) {
            if (at < 0 && b == protocol::stx && seen_jog && !done) {
                if (++replies == which) {
                    at = 0;
                    char d[8];
                    std::snprintf(d, sizeof d, "%05d",
                                  static_cast<int>(std::lround(peer->model().az() + shift)));
                    digits = d;
                }
            }
            if (at < 0) continue;
            if (at >= 14 && at <= 18) {
                const auto now =
                    static_cast<std::uint8_t>(digits[static_cast<std::size_t>(at - 14)]);
                delta ^= static_cast<std::uint8_t>(b ^ now);
                b = now;
            }
            if (at == 37) {
                if (fix_checksum) b ^= delta;
                at = -1;
                done = true;
                continue;
            }
            ++at;
        }
    }
};

struct AlterCase {
    const char* what;
    bool fix_checksum;
    int which;
};

class AlteredReply : public MotionSafety, public ::testing::WithParamInterface<AlterCase> {};

TEST_P(AlteredReply, TeachesNothingWrong) {
    const AlterCase& c = GetParam();
    run_for(1.5);  // a daemon that has learned nothing yet
    // The first azimuth jog raises the count (W, as labelled): the altered count reads 300
    // below the truth, the other way.
    peer.alter = AlterOneReply(peer, c.which, -300, c.fix_checksum);
    Watch w = watch_move_to(230.0, 35.0);
    ASSERT_EQ(dish.set_position(230.0, 35.0), rprt::ok);
    ASSERT_TRUE(run_watching(
        w, [&] { return !dish.moving(); }, 120));
    EXPECT_TRUE(arrived_at(230.0, 35.0)) << log_text() << jogs();
    EXPECT_LE(w.az_strayed, stray_counts) << jogs();
    EXPECT_FALSE(logged("lowers the count")) << log_text();
    if (!c.fix_checksum) {
        EXPECT_TRUE(logged("a reply that fails its check"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    OnTheLine, AlteredReply,
    ::testing::Values(AlterCase{"good checksum", true, 1}, AlterCase{"good checksum", true, 2},
                      AlterCase{"good checksum", true, 3}, AlterCase{"good checksum", true, 4},
                      AlterCase{"good checksum", true, 5}, AlterCase{"good checksum", true, 6},
                      AlterCase{"wrong checksum", false, 2}, AlterCase{"wrong checksum", false, 4}),
    [](const auto& info) {
        return std::string(info.param.fix_checksum ? "Good" : "Wrong") + "ChecksumReply" +
               std::to_string(info.param.which);
    });

TEST_F(MotionSafety, NoiseOnTheLineIsNeverReadAsStatus) {
    run_for(1.5);
    Watch w = watch_move_to(230.0, 50.0);
    ASSERT_EQ(dish.set_position(230.0, 50.0), rprt::ok);
    for (int burst = 0; burst < 3; ++burst) {
        run_watching(
            w, [] { return false; }, 0.7);
        model().send_noise(3000, clock.now_us());
    }
    run_watching(
        w, [&] { return !dish.moving(); }, 120);
    EXPECT_FALSE(logged("system alarm")) << log_text();
    EXPECT_FALSE(logged("lowers the count")) << log_text();
    EXPECT_LE(w.az_strayed, stray_counts) << jogs();
    EXPECT_LE(w.el_strayed, stray_counts) << jogs();
    // It either got there through the noise or ended blind; never a wrong-way drive.
    if (dish.azimuth_mover().arrived()) {
        EXPECT_TRUE(arrived_at(230.0, 50.0));
    }
}

// The first jog of a fresh daemon, when replies of queries sent before it are still coming:
// a reset's two replies, or a frame client's polls as the panel beside the daemon sends them.
class FirstJog : public MotionSafety, public ::testing::WithParamInterface<bool> {};

TEST_P(FirstJog, IsJudgedOnlyOnRepliesAfterIt) {
    run_for(1.5);
    if (GetParam()) {
        for (int i = 0; i < 8; ++i) {
            LineRequest r;
            r.kind = RequestKind::client;
            r.code = protocol::cmd_query;
            r.client = 1;
            r.arrived_us = clock.now_us();
            r.done = [this](const session::Result& res) { dish.client_result(res); };
            line.submit_client(std::move(r));
        }
    } else {
        ASSERT_EQ(dish.reset(1), rprt::ok);
    }
    Watch w = watch_move_to(190.0, 35.0);
    ASSERT_EQ(dish.set_position(190.0, 35.0), rprt::ok);
    ASSERT_TRUE(run_watching(
        w, [&] { return !dish.moving(); }, 120));
    EXPECT_TRUE(arrived_at(190.0, 35.0)) << log_text() << jogs();
    EXPECT_LE(w.el_strayed, stray_counts) << jogs();
    EXPECT_FALSE(logged("lowers the count")) << log_text();
}

INSTANTIATE_TEST_SUITE_P(Fresh, FirstJog, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "BesideAFrameClientsPolls" : "AfterAReset");
});

// A stop in the middle of a move, then the next move, on a daemon that had not yet learned
// its rates (a tracker's Disengage sends the stop), at the simulator's own pace.
class StopMidMove : public MotionSafety, public ::testing::WithParamInterface<double> {
  protected:
    StopMidMove() : MotionSafety(testing::sim_site(), sim::ModelConfig{}) {}
};

TEST_P(StopMidMove, DoesNotSpoilTheNextMove) {
    run_for(1.5);
    ASSERT_EQ(dish.set_position(150.0, 30.0), rprt::ok);
    run_for(GetParam());
    ASSERT_EQ(dish.stop(), rprt::ok);
    run_for(1.0);
    Watch w = watch_move_to(200.0, 40.0);
    ASSERT_EQ(dish.set_position(200.0, 40.0), rprt::ok);
    ASSERT_TRUE(run_watching(
        w, [&] { return !dish.moving(); }, 300))
        << jogs();
    EXPECT_TRUE(arrived_at(200.0, 40.0)) << log_text();
    EXPECT_LE(w.az_strayed, stray_counts);
    EXPECT_LE(w.el_strayed, stray_counts);
    // Done means done: no jog still running carries the dish on.
    const auto jogs_then = peer.data_of(protocol::cmd_jog).size();
    run_for(15.0);
    EXPECT_TRUE(arrived_at(200.0, 40.0)) << "drifted after the move was done";
    EXPECT_EQ(peer.data_of(protocol::cmd_jog).size(), jogs_then);
}

INSTANTIATE_TEST_SUITE_P(After, StopMidMove, ::testing::Values(0.6, 1.0, 2.0, 3.0),
                         [](const auto& info) {
                             return "Seconds" + std::to_string(static_cast<int>(info.param * 10));
                         });

TEST_F(MotionSafety, ACountThatRunsAwayStopsTheAxisAndIsForgotten) {
    run_for(1.5);
    // A first move teaches the direction of each axis.
    ASSERT_EQ(dish.set_position(200.0, 40.0), rprt::ok);
    ASSERT_TRUE(run_until([&] { return !dish.moving(); }, 120));
    ASSERT_TRUE(arrived_at(200.0, 40.0));
    // Then the controller's jogs turn round (rewired, a relay stuck): the next move goes the
    // wrong way.
    peer.swap_jogs = true;
    Watch w = watch_move_to(120.0, 40.0);
    ASSERT_EQ(dish.set_position(120.0, 40.0), rprt::ok);
    ASSERT_TRUE(run_watching(
        w, [&] { return !dish.moving(); }, 60));
    EXPECT_TRUE(logged("move ended: the azimuth axis moves away from its target")) << log_text();
    EXPECT_TRUE(logged("what was learned of its jogs is forgotten"));
    EXPECT_NE(dish.status().find("FAULT_AZ"), std::string::npos) << dish.status();
    run_for(1.0);
    EXPECT_EQ(peer.data_of(protocol::cmd_jog).back(), "XS1000");
    EXPECT_FALSE(model().az_axis().moving());
    // Stopped within a few reports: a fast jog covers 5 counts a ms.
    EXPECT_LE(w.az_strayed, 5.0 * 2500) << jogs();
    EXPECT_EQ(dish.azimuth_mover().raise_letter(), 'W') << "the direction is learned again";
}

// The site's limits: 150 to 215 of azimuth, 30 to 50 of elevation.
pointing::SiteValues narrow_site() {
    pointing::SiteValues v = testing::sim_site();
    v.azimuth_min = 150.0;
    v.azimuth_max = 215.0;
    v.elevation_min = 30.0;
    v.elevation_max = 50.0;
    return v;
}

class NarrowSite : public MotionSafety {
  protected:
    // A hand move lasts as long as these moves need without being sent again.
    NarrowSite() : MotionSafety(narrow_site()) { dish.set_hand_move_ms(60'000); }
};

TEST_F(NarrowSite, AHandMoveStopsAtTheSitesLimits) {
    struct Case {
        int direction;
        double az, el;  // where it must stop, within the tolerance and never beyond
    };
    run_for(1.5);
    ASSERT_EQ(dish.set_position(180.0, 40.0), rprt::ok);
    ASSERT_TRUE(run_until([&] { return !dish.moving(); }, 120));
    for (const Case c : {Case{direction::right, 215.0, 40.0}, Case{direction::down, 215.0, 30.0},
                         Case{direction::left, 150.0, 30.0}, Case{direction::up, 150.0, 50.0}}) {
        SCOPED_TRACE(c.direction);
        double az_worst = dish_points().azimuth, el_worst = dish_points().elevation;
        ASSERT_EQ(dish.move(c.direction, 100, 1), rprt::ok);
        ASSERT_TRUE(run_until(
            [&] {
                const pointing::Direction d = dish_points();
                az_worst =
                    c.az > 180 ? std::max(az_worst, d.azimuth) : std::min(az_worst, d.azimuth);
                el_worst =
                    c.el > 40 ? std::max(el_worst, d.elevation) : std::min(el_worst, d.elevation);
                return !dish.moving() && !model().az_axis().moving() && !model().el_axis().moving();
            },
            120))
            << jogs();
        EXPECT_TRUE(logged("hand move ended: the")) << log_text();
        EXPECT_LE(testing::azimuth_apart(az_worst, c.az), 2 * tolerance) << az_worst;
        EXPECT_LE(std::fabs(el_worst - c.el), 2 * tolerance) << el_worst;
        if (c.direction == direction::right || c.direction == direction::left)
            EXPECT_LE(testing::azimuth_apart(dish_points().azimuth, c.az), tolerance);
        else
            EXPECT_LE(std::fabs(dish_points().elevation - c.el), tolerance);
        // And no further that way once there.
        const auto jogs_then = peer.data_of(protocol::cmd_jog).size();
        EXPECT_EQ(dish.move(c.direction, 100, 1), rprt::ok);
        run_for(3.0);
        EXPECT_LE(peer.data_of(protocol::cmd_jog).size(), jogs_then + 1);
        EXPECT_LE(testing::azimuth_apart(dish_points().azimuth, c.az), 2 * tolerance);
        ASSERT_EQ(dish.stop(), rprt::ok);
        run_for(1.0);
    }
}

// A drive whose jogs run on for three times as long as asked, every other time (a sticking
// relay): the loop cannot trust any rate, and turns round at most twice before it gives up.
TEST_F(MotionSafety, AMoveThatKeepsOvershootingEndsWithAFault) {
    run_for(1.5);
    ASSERT_EQ(dish.set_position(200.0, 40.0), rprt::ok);
    ASSERT_TRUE(run_until([&] { return !dish.moving(); }, 120));
    int n = 0;
    peer.rewrite_jog = [&n](std::string& data) {
        if (data[0] == 'X' || ++n % 2 == 0) return;
        const int ms = std::min(9999, std::stoi(data.substr(2)) * 3);
        const std::string digits = std::to_string(ms);
        data.replace(2, 4, std::string(4 - digits.size(), '0') + digits);
    };
    Watch w = watch_move_to(190.0, 35.0);
    ASSERT_EQ(dish.set_position(190.0, 35.0), rprt::ok);
    ASSERT_TRUE(run_watching(
        w, [&] { return !dish.moving(); }, 300))
        << jogs();
    EXPECT_TRUE(logged("move ended: the azimuth axis turns round its target again and again"))
        << log_text() << jogs();
    EXPECT_GE(w.az_low, site.azimuth_counts_around(w.az_target)->low - 1);
    EXPECT_LE(w.az_high, site.azimuth_counts_around(w.az_target)->high + 1);
    // Each turn is a jog the other way: never more than three ways for the one target.
    std::size_t turns = 0;
    char last = 0;
    for (const std::string& d : peer.data_of(protocol::cmd_jog)) {
        if (d[0] != 'W' && d[0] != 'E') continue;
        if (last && d[0] != last) ++turns;
        last = d[0];
    }
    EXPECT_LE(turns, 3u) << jogs();
}

// A system alarm that forbids driving an axis ends a move that needs it, with the stop; one
// that concerns no axis lets it go on.
TEST_F(MotionSafety, AnAlarmOfAnAxisEndsAMoveThatNeedsIt) {
    struct Case {
        int alarm;
        bool ends;
    };
    for (const Case c : {Case{34, true}, Case{35, true}, Case{40, true}, Case{33, false}}) {
        SCOPED_TRACE(c.alarm);
        run_for(1.5);
        ASSERT_EQ(dish.set_position(100.0, 55.0), rprt::ok);
        run_for(0.8);
        ASSERT_TRUE(dish.moving());
        model().set_system_alarm(c.alarm);
        run_for(1.5);
        EXPECT_EQ(!dish.moving(), c.ends) << log_text();
        if (c.ends) {
            EXPECT_TRUE(
                logged("move ended: the controller's system alarm " + std::to_string(c.alarm)))
                << log_text();
            EXPECT_EQ(peer.data_of(protocol::cmd_jog).back(), "XS1000");
        }
        model().back_to_normal();
        ASSERT_EQ(dish.stop(), rprt::ok);
        run_for(2.0);
        lines.clear();
    }
}

// When the controller falls silent, refuses or goes off line during a move, the move ends
// with what the controller does, and `s` says only that there is no position.
TEST_F(MotionSafety, AMoveGoneBlindEndsInTheControllersOwnWords) {
    struct Case {
        sim::LineMode mode;
        const char* words;
    };
    for (const Case c :
         {Case{sim::LineMode::silent, "move ended: the controller does not answer"},
          Case{sim::LineMode::nak, "move ended: the controller refuses every command"},
          Case{sim::LineMode::offline, "move ended: the controller is off line"}}) {
        SCOPED_TRACE(c.words);
        run_for(1.5);
        ASSERT_EQ(dish.set_position(100.0, 55.0), rprt::ok);
        run_for(1.0);
        model().set_line_mode(c.mode);
        ASSERT_TRUE(run_until([&] { return !dish.moving(); }, 20));
        run_for(4.0);
        EXPECT_TRUE(logged(c.words)) << log_text();
        EXPECT_EQ(dish.status(), "NO_POSITION ");
        model().back_to_normal();
        ASSERT_TRUE(run_until([&] { return dish.position().code == rprt::ok; }, 10));
        lines.clear();
    }
}

TEST_F(MotionSafety, RepliesThatFailTheirCheckAreNoAnswer) {
    run_for(1.5);
    ASSERT_EQ(dish.position().code, rprt::ok);
    // From now on every reply's last byte is wrong.
    peer.alter = [at = 0](std::vector<std::uint8_t>& bytes, std::int64_t) mutable {
        for (std::uint8_t& b : bytes) {
            if (b == protocol::stx) at = 0;
            if (at++ == 37) b ^= 0x01;
        }
    };
    run_for(1.0);
    ASSERT_EQ(dish.set_position(230.0, 50.0), rprt::ok);
    run_for(8.0);
    EXPECT_EQ(dish.position().code, rprt::timeout);
    EXPECT_NE(dish.status().find("NO_POSITION"), std::string::npos) << dish.status();
    EXPECT_TRUE(logged("move ended: ")) << log_text();
    EXPECT_FALSE(dish.moving());
    const auto reports = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("controller: a reply that fails its check") != std::string::npos;
    });
    EXPECT_EQ(reports, 1) << "logged once, not for every reply\n" << log_text();
}

}  // namespace
}  // namespace rotd
