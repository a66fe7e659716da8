// gpredict's rules against mx8krotd and mx8ksim as processes: the limits and azimuth type
// from `mx8krotd --print-gpredict-config`, the threshold, the 0.8 s cycle and the five errors
// that end Engage. Through a pass, with a satellite below the dish's reach, and on a dish
// whose range runs through north.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "rotd/number_text.h"
#include "tests/rotd/gpredict_like.h"
#include "tests/rotd/station.h"

namespace rotd {
namespace {

using testing::GpredictLike;
using testing::GpredictRot;
using testing::Station;

// What the daemon prints for the station's own files.
std::string printed_config(Station& st) {
    host::testing::ChildOptions o(host::testing::Stream::null, host::testing::Stream::pipe,
                                  host::testing::Stream::pipe);
    o.dir = st.path("");
    o.env = {"MX8K_COM1=" + st.path("com1"), "MX8K_COM2=" + st.path("com2-absent")};
    host::testing::ChildProcess p(MX8KROTD_PATH,
                                  {"--print-gpredict-config", "--listen", "127.0.0.1:4533"}, o);
    const auto end = p.wait_end(10000);
    EXPECT_EQ(end.exit_code(), 0) << p.err().text();
    return p.out().text();
}

// Runs gpredict's cycles, at its pace, for the satellite's path; false once disengaged.
template <typename Path>
bool follow(GpredictLike& g, int cycles, Path path) {
    for (int i = 0; i < cycles; ++i) {
        const auto [az, el] = path(i * GpredictLike::cycle_ms / 1000.0);
        if (!g.cycle(az, el)) return false;
        testing::sleep_ms(GpredictLike::cycle_ms);
    }
    return true;
}

// Cycles for a fixed target until the dish reads within `near` of it (at most `cycles`).
bool reach(GpredictLike& g, double az, double el, double near, int cycles = 60) {
    for (int i = 0; i < cycles && g.cycle(az, el); ++i) {
        if (i > 0 && testing::azimuth_apart(g.read_az(), g.set_az()) < near &&
            std::fabs(g.read_el() - g.set_el()) < near)
            return true;
        testing::sleep_ms(GpredictLike::cycle_ms);
    }
    return false;
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(AsGpredict, APassAndASatelliteBelowTheDishsReach) {
    Station st;
    st.start_sim();
    const std::string rot_text = printed_config(st);
    const GpredictRot rot = testing::read_rot(rot_text);
    ASSERT_EQ(rot.az_type, 0) << rot_text;
    ASSERT_LT(rot.threshold, 1.0) << rot_text;
    st.start_daemon();
    ASSERT_GT(st.port, 0) << st.log();
    EXPECT_NE(st.log().find("MinEl=" + two_decimals(rot.min_el)), std::string::npos)
        << "the limits are in the first log line";

    const double mid_az = (rot.min_az + rot.max_az) / 2;
    const double low_el = rot.min_el + 4;
    GpredictLike g(st.port, rot);
    ASSERT_TRUE(g.connected());
    // Onto the start of the pass first.
    ASSERT_TRUE(reach(g, mid_az - 10, low_el, rot.threshold + 0.2)) << g.last_error();
    // The pass: azimuth at 0.6 degree a second, elevation 4 degrees up and down again, in 30 s.
    auto pass = [&](double t) {
        return std::pair{mid_az - 10 + 0.6 * t, low_el + 4 * std::sin(std::numbers::pi * t / 30)};
    };
    double worst = 0;
    for (int i = 0; i < 38 && g.engaged(); ++i) {
        const auto [az, el] = pass(i * 0.8);
        ASSERT_TRUE(g.cycle(az, el)) << g.last_error();
        if (i >= 3)
            worst = std::max({worst, testing::azimuth_apart(g.read_az(), g.set_az()),
                              std::fabs(g.read_el() - g.set_el())});
        testing::sleep_ms(GpredictLike::cycle_ms);
    }
    EXPECT_EQ(g.errors(), 0) << g.last_error();
    EXPECT_LT(worst, 1.5) << "the dish lags gpredict's target by " << worst << " degrees";
    std::printf("gpredict-like pass: %d cycles, %d targets sent, worst lag %.2f degrees\n",
                g.cycles(), g.sent(), worst);

    // Below the dish's reach, with the dish's limits: clamped, tracked at the lowest elevation.
    EXPECT_TRUE(reach(g, mid_az, rot.min_el - 10, rot.threshold + 0.2)) << g.last_error();
    EXPECT_EQ(g.errors(), 0) << g.last_error();
    EXPECT_NEAR(g.read_el(), rot.min_el, rot.threshold + 0.2);

    // The same with gpredict's own 0..90: refused, and five refusals end Engage.
    GpredictRot wide;
    wide.threshold = rot.threshold;
    GpredictLike naive(st.port, wide);
    EXPECT_FALSE(follow(naive, 10, [&](double) { return std::pair{mid_az, rot.min_el - 10}; }));
    EXPECT_EQ(naive.errors(), GpredictLike::max_errors);
    EXPECT_EQ(naive.last_error(), "RPRT -1\n");
}

TEST(AsGpredict, ThroughNorthWithTheMinus180Type) {
    pointing::SiteValues south;
    south.latitude = -33.52;
    south.longitude = 151.13;
    south.sightings[0] = {150.0, 30000, 20000};
    south.sightings[1] = {160.0, 40000, 20500};
    Station st(south);
    st.start_sim();
    const std::string rot_text = printed_config(st);
    const GpredictRot rot = testing::read_rot(rot_text);
    ASSERT_EQ(rot.az_type, 1) << rot_text;
    ASSERT_LT(rot.min_az, -10) << rot_text;
    ASSERT_GT(rot.max_az, 10) << rot_text;
    st.start_daemon();
    ASSERT_GT(st.port, 0) << st.log();
    testing::LoopbackClient c(st.port);
    // Hamlib's clients are told the range as gpredict is: the west end below 0.
    const std::string state = c.ask("\\dump_state\n", "done\n");
    const auto at = state.find("min_az=");
    ASSERT_NE(at, std::string::npos) << state;
    EXPECT_NEAR(std::strtod(state.c_str() + at + 7, nullptr), rot.min_az, 0.01) << state;

    const double el = (rot.min_el + rot.max_el) / 2;
    GpredictLike g(st.port, rot);
    ASSERT_TRUE(g.connected());
    // West of north (350, sent as -10), then across north at 0.5 degree a second.
    ASSERT_TRUE(reach(g, 350.0, el, rot.threshold + 0.2)) << g.last_error();
    ASSERT_TRUE(follow(g, 30, [&](double t) {
        return std::pair{std::fmod(350.0 + 0.5 * t, 360.0), el};
    })) << g.last_error();
    EXPECT_EQ(g.errors(), 0) << g.last_error();
    EXPECT_LT(testing::azimuth_apart(g.read_az(), g.set_az()), 1.0) << g.read_az();
    EXPECT_GT(g.read_az(), 0.0) << "across north";
    EXPECT_LT(g.read_az(), 20.0) << "across north";

    // Standing west of north, gpredict's compare of -5 with 355 sends the target every cycle:
    // the dish is on it, so nothing moves and nothing is logged.
    ASSERT_TRUE(reach(g, 355.0, el, 0.15)) << g.last_error();
    const std::string before = st.log();
    const int sent = g.sent();
    ASSERT_TRUE(follow(g, 10, [&](double) { return std::pair{355.0, el}; }));
    EXPECT_EQ(g.sent() - sent, 10) << "every cycle";
    const std::string after = st.log();
    EXPECT_EQ(count_of(after, "move"), count_of(before, "move")) << after.substr(before.size());
}

}  // namespace
}  // namespace rotd
