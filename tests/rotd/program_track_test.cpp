// The daemon's program track on the simulator's model and the fake clock: the tracker's UTC is
// tied to the fake clock, so a simulated day takes no day. Each test watches the simulated dish
// itself against the satellite's place worked out on the same orbit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "protocol/frames.h"
#include "rotd/program_track.h"
#include "tests/rotd/dish_fixture.h"
#include "tests/rotd/element_sets.h"

namespace rotd {
namespace {

using testing::OrbitElements;

class ProgramTrackTest : public testing::DishTest {
  protected:
    explicit ProgramTrackTest(pointing::SiteValues v = testing::sim_site()) : DishTest(v) {}

    // Starts the track of the orbit, UTC being `days` after its epoch.
    void start(const OrbitElements& chosen, double days,
               std::optional<double> max_age = std::nullopt) {
        const auto set = pointing::read_element_set(testing::element_text(chosen));
        ASSERT_TRUE(set) << set.reason();
        orbit.emplace(testing::orbit_of(chosen));
        TrackElements e{"test.tle", *set, *orbit, age_limit_days(*orbit, max_age)};
        track.emplace(dish, site, clock, log, e,
                      UtcAnchor{orbit->epoch_julian_date() + days, clock.now_us()});
    }

    // The daemon's loop with the track in it, until each() says done or the time is up.
    bool run_tracking(const std::function<bool()>& each, double seconds) {
        const std::int64_t end = clock.now_us() + static_cast<std::int64_t>(seconds * 1e6);
        for (long guard = 0; guard < 100'000'000; ++guard) {
            line.service();
            dish.service();
            if (track) track->service();
            if (each()) return true;
            if (clock.now_us() >= end) return false;
            std::optional<std::int64_t> wake = line.next_wake_us();
            for (const auto w : {dish.next_wake_us(), track ? track->next_wake_us() : std::nullopt})
                if (w && (!wake || *w < *wake)) wake = w;
            pump.wait(std::min(wake.value_or(end), end));
        }
        ADD_FAILURE() << "the loop did not settle";
        return false;
    }
    void track_for(double seconds) {
        run_tracking([] { return false; }, seconds);
    }

    pointing::LookAngles satellite() const {
        return testing::look_from(*orbit, geodetic(), track->julian_date());
    }
    pointing::GeodeticSite geodetic() const {
        return {site.latitude_deg(), site.longitude_deg(), 0.0};
    }
    bool in_reach(const pointing::LookAngles& a) const {
        return a.elevation > 0 && site.azimuth_count_for(a.azimuth, pointing::lowest_count) &&
               site.elevation_count_for(a.elevation);
    }
    // The worst gaps of each axis between the dish and the satellite while run() runs.
    struct Errors {
        double az = 0, el = 0;
    };
    Errors watch_errors(double seconds) {
        Errors e;
        run_tracking(
            [&] {
                const pointing::LookAngles s = satellite();
                const pointing::Direction d = dish_points();
                e.az = std::max(e.az, testing::azimuth_apart(d.azimuth, s.azimuth));
                e.el = std::max(e.el, std::fabs(d.elevation - s.elevation));
                return false;
            },
            seconds);
        return e;
    }
    // The fastest the satellite's azimuth and elevation change, degrees a second, sampled.
    Errors fastest_rates(double from_jd, double seconds, double step_s) const {
        Errors r;
        pointing::LookAngles last = testing::look_from(*orbit, geodetic(), from_jd);
        for (double t = step_s; t <= seconds; t += step_s) {
            const auto a = testing::look_from(*orbit, geodetic(), from_jd + t / 86400.0);
            r.az = std::max(r.az, testing::azimuth_apart(a.azimuth, last.azimuth) / step_s);
            r.el = std::max(r.el, std::fabs(a.elevation - last.elevation) / step_s);
            last = a;
        }
        return r;
    }
    std::int64_t closest_frames_us(std::size_t from) const {
        std::int64_t closest = INT64_MAX;
        for (std::size_t i = std::max<std::size_t>(from, 1); i < peer.writes.size(); ++i)
            closest = std::min(closest, peer.writes[i].at_us - peer.writes[i - 1].at_us);
        return closest;
    }
    std::size_t count_logged(const std::string& part) const {
        return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](auto& l) {
            return l.find(part) != std::string::npos;
        }));
    }

    std::optional<pointing::Orbit> orbit;
    std::optional<ProgramTrack> track;
};

// Between the moment an axis's error passes the tolerance and the jog that corrects it, at most
// one step of the track (1 s), the age of the position it compares with (one poll, 1 s, while
// the dish is still), and the exchange under way plus the jog's own (0.2 s each) pass; the
// jog then covers the whole error. So no axis may be off by more than the tolerance plus the
// satellite's fastest motion over that lag, rounded up to 3 s.
constexpr double lag_s = 3.0;

TEST_F(ProgramTrackTest, FollowsAnInclinedGeostationarySatelliteForADay) {
    start(testing::inclined_geostationary(5.0, 3.0), 0.5);
    // The first move takes the dish from where the simulator starts it onto the satellite.
    ASSERT_TRUE(run_tracking(
        [&] {
            return track->phase() == ProgramTrack::Phase::following && !dish.moving() &&
                   dish.position().code == rprt::ok;
        },
        120));
    track_for(30);
    ASSERT_FALSE(dish.moving());
    const Errors rate = fastest_rates(track->julian_date(), 86400, 60);
    const std::size_t from = peer.writes.size();
    const Errors e = watch_errors(86400);

    const double tolerance = site.tolerance_deg();
    std::printf(
        "inclined geostationary, a day: worst error azimuth %.4f, elevation %.4f degrees "
        "(tolerance %.2f; fastest %.5f, %.5f degrees/s); %zu moves\n",
        e.az, e.el, tolerance, rate.az, rate.el, count_logged("move to azimuth"));
    EXPECT_LE(e.az, tolerance + rate.az * lag_s);
    EXPECT_LE(e.el, tolerance + rate.el * lag_s);
    // What the track measures and logs, on the sky, is within both axes' bounds together.
    std::printf("the track's own worst: %.4f degrees\n", track->worst_error());
    EXPECT_LE(track->worst_error(),
              std::hypot(tolerance + rate.az * lag_s, tolerance + rate.el * lag_s));
    // The satellite's figure eight is far beyond the tolerance: the dish did follow it.
    EXPECT_GT(count_logged("move to azimuth"), 10u);
    EXPECT_GE(closest_frames_us(from), ControllerLine::min_gap_us);
    EXPECT_EQ(track->phase(), ProgramTrack::Phase::following);
    EXPECT_FALSE(logged("refused")) << lines.back();
    EXPECT_FALSE(logged("move ended"));
    // A line a minute with the worst error of the minute.
    EXPECT_GE(count_logged("worst pointing error"), 1440u);
    EXPECT_NE(dish.status().find("TRACKING"), std::string::npos);
    EXPECT_NE(dish.info().find("following, elements 1.5 days old (limit 30.0)"), std::string::npos)
        << dish.info();
}

// A dish whose elevation axis spans the sky, with limits on both axes that a low pass crosses.
pointing::SiteValues low_pass_site() {
    pointing::SiteValues v = testing::sim_site();
    v.sightings[0].elevation_count = 31000;
    v.sightings[1].elevation_count = 30000;
    v.azimuth_min = 100.0;
    v.azimuth_max = 260.0;
    v.elevation_min = 10.0;
    v.elevation_max = 60.0;
    return v;
}

class LowPassTest : public ProgramTrackTest {
  protected:
    LowPassTest() : ProgramTrackTest(low_pass_site()) {}
};

// A low satellite's pass across the limits: the dish waits where the satellite comes into
// reach, follows it across, and waits again once it has gone.
TEST_F(LowPassTest, WaitsForThePassAtItsRiseFollowsItAndLetsItGo) {
    OrbitElements low;
    low.name = "LOW SAT";
    low.inclination = 51.6;
    low.raan = 100.0;
    low.eccentricity = 0.0005;
    low.mean_motion = 15.5;
    orbit.emplace(testing::orbit_of(low));
    // The first stretch in reach of at least two minutes after a quarter of an hour out of it,
    // found by steps of a second from the epoch.
    const pointing::GeodeticSite g = geodetic();
    const double second = 1.0 / 86400.0, epoch = orbit->epoch_julian_date();
    double rise = 0, set = 0, changed = epoch;
    bool was_in = in_reach(testing::look_from(*orbit, g, epoch));
    for (double t = epoch; t < epoch + 2.0 && set == 0; t += second) {
        const bool in = in_reach(testing::look_from(*orbit, g, t));
        if (in == was_in) continue;
        if (in) rise = t - changed >= 900 * second ? t : 0;
        if (!in && rise != 0 && t - rise >= 120 * second) set = t;
        changed = t;
        was_in = in;
    }
    ASSERT_GT(set, 0.0) << "no pass in reach within two days";
    const auto rise_look = testing::look_from(*orbit, g, rise);
    const double pass_s = (set - rise) * 86400.0;

    start(low, rise - epoch - 600 * second);
    track_for(540);
    EXPECT_EQ(track->phase(), ProgramTrack::Phase::waiting);
    EXPECT_TRUE(logged("program track: waiting at"));
    const double tolerance = site.tolerance_deg();
    EXPECT_LE(testing::azimuth_apart(dish_points().azimuth, rise_look.azimuth), tolerance);
    EXPECT_LE(std::fabs(dish_points().elevation - rise_look.elevation), tolerance);
    // Waiting is standing still.
    const int az = model().az(), el = model().el();
    track_for(50);
    EXPECT_EQ(model().az(), az);
    EXPECT_EQ(model().el(), el);

    // Into the pass: from its rise to its set, following.
    track_for(10);
    ASSERT_EQ(track->phase(), ProgramTrack::Phase::following);
    const Errors rate = fastest_rates(rise, pass_s, 1);
    const std::size_t from = peer.writes.size();
    const Errors e = watch_errors(pass_s - 2);
    std::printf(
        "low pass of %.0f s: worst error azimuth %.3f, elevation %.3f degrees (fastest "
        "%.3f, %.3f degrees/s)\n",
        pass_s, e.az, e.el, rate.az, rate.el);
    EXPECT_LE(e.az, tolerance + rate.az * lag_s);
    EXPECT_LE(e.el, tolerance + rate.el * lag_s);
    EXPECT_GE(closest_frames_us(from), ControllerLine::min_gap_us);

    track_for(10);
    EXPECT_EQ(track->phase(), ProgramTrack::Phase::waiting);
    EXPECT_TRUE(logged("program track: out of reach at"));
    EXPECT_NE(dish.status().find("TRACK_WAITING"), std::string::npos);
    EXPECT_FALSE(logged("refused"));
    EXPECT_FALSE(logged("move ended"));
}

// Elements near their age limit: the log warns at the start and the status says so; once they
// pass it the track ends, and the dish is left where it is.
TEST_F(ProgramTrackTest, EndsWhenTheElementsPassTheirAgeLimit) {
    start(testing::inclined_geostationary(5.0, 3.0), 10.0, 10.0 + 200.0 / 86400.0);
    track_for(5);
    EXPECT_TRUE(logged("reach their age limit (10.0 days) at"));
    EXPECT_NE(dish.status().find("TRACK_AGE_WARNING"), std::string::npos) << dish.status();
    ASSERT_EQ(track->phase(), ProgramTrack::Phase::following);
    track_for(190);
    EXPECT_EQ(track->phase(), ProgramTrack::Phase::following);
    track_for(10);
    EXPECT_EQ(track->phase(), ProgramTrack::Phase::ended);
    EXPECT_TRUE(
        logged("program track ended: the elements of INCLINED GEO (catalog 90001) are now "
               "10.0 days old, beyond the limit of 10.0 days"));
    EXPECT_EQ(count_logged("reach their age limit"), 1u);
    EXPECT_EQ(dish.status().find("TRACK"), std::string::npos) << dish.status();
}

// The operator's hand wins: each command for the axes, from a rotator client or a frame
// client, ends the track while its first move runs, and the log says which.
TEST_F(ProgramTrackTest, AnOperatorsCommandEndsTheTrack) {
    const struct {
        const char* what;
        std::function<void(Dish&)> command;
        const char* logged;
    } cases[] = {
        {"P", [](Dish& d) { d.set_position(180.0, 30.0); }, "a rotator client's move (P)"},
        {"K", [](Dish& d) { d.park(); }, "a rotator client's park (K)"},
        {"M", [](Dish& d) { d.move(direction::up, 50, 7); }, "a rotator client's hand move (M)"},
        {"S", [](Dish& d) { d.stop(); }, "a rotator client's stop (S)"},
        {"R", [](Dish& d) { d.reset(1); }, "a rotator client's reset (R)"},
        {"the web page's move",
         [](Dish& d) {
             d.set_page_asking(true);
             d.set_position(180.0, 30.0);
             d.set_page_asking(false);
         },
         "the web page's move"},
        {"a frame client's jog",
         [](Dish& d) { d.hand_over("frame client 127.0.0.1:40000 sent a jog", false); },
         "frame client 127.0.0.1:40000 sent a jog"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        lines.clear();
        start(testing::inclined_geostationary(5.0, 3.0), 0.5);
        ASSERT_TRUE(run_tracking([&] { return dish.moving(); }, 10));
        c.command(dish);
        EXPECT_EQ(track->phase(), ProgramTrack::Phase::ended);
        EXPECT_TRUE(logged(std::string("program track ended: ") + c.logged +
                           " (the operator's hand wins)"));
        EXPECT_EQ(dish.status().find("TRACK"), std::string::npos) << dish.status();
        EXPECT_NE(dish.info().find("ended: "), std::string::npos) << dish.info();
        // The track moves the dish no more.
        const std::size_t moves = count_logged("move to azimuth");
        dish.stop();
        track_for(20);
        EXPECT_EQ(count_logged("move to azimuth"), moves);
        EXPECT_FALSE(dish.moving());
    }
}

}  // namespace
}  // namespace rotd
