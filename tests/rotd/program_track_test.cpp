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

using testing::OrbitSpec;

class ProgramTrackTest : public testing::DishTest {
  protected:
    explicit ProgramTrackTest(pointing::SiteValues v = testing::sim_site()) : DishTest(v) {}

    // Starts the track of the orbit, UTC being `days` after its epoch.
    void start(const OrbitSpec& spec, double days) {
        const auto set = pointing::read_element_set(testing::element_text(spec));
        ASSERT_TRUE(set) << set.reason();
        orbit.emplace(testing::orbit_of(spec));
        TrackElements e{"test.tle", *set, *orbit, age_limit_days(*orbit, std::nullopt)};
        track.emplace(dish, site, clock, log, e,
                      UtcAnchor{orbit->epoch_julian_date() + days, clock.now_us()});
    }

    // The daemon's loop with the track in it, until each() says done or the time is up.
    bool run_tracking(const std::function<bool()>& each, double seconds) {
        const std::int64_t end = clock.now_us() + static_cast<std::int64_t>(seconds * 1e6);
        for (long guard = 0; guard < 100'000'000; ++guard) {
            line.service();
            dish.service();
            track->service();
            if (each()) return true;
            if (clock.now_us() >= end) return false;
            std::optional<std::int64_t> wake = line.next_wake_us();
            for (const auto w : {dish.next_wake_us(), track->next_wake_us()})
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
        return a.elevation > 0 && site.azimuth_count_for(a.azimuth, site.azimuth_range().min) &&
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

}  // namespace
}  // namespace rotd
