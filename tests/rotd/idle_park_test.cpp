// Park on idle, on the fake clock: the dish goes to the site's park position once no rotator
// client has sent anything for the time set, not while clients keep asking, not while the
// operator has the dish from the frame port, and only once until a client comes back.
#include "rotd/idle_park.h"

#include <gtest/gtest.h>

#include "rotd/frame_server.h"
#include "rotd/gpredict_config.h"
#include "rotd/number_text.h"
#include "tests/rotd/dish_fixture.h"

namespace rotd {
namespace {

using testing::azimuth_apart;
using testing::DishTest;

constexpr std::int64_t minute_us = 60 * host::us_per_s;

pointing::SiteValues with_park() {
    pointing::SiteValues v = testing::sim_site();
    v.park_azimuth = 180.0;
    v.park_elevation = 45.0;
    return v;
}

class IdleParkTest : public DishTest {
  protected:
    IdleParkTest() : DishTest(with_park()) {}

    // The daemon's loop with the park's wake-ups, for `seconds` of fake time; `each` is
    // called at every turn.
    void run(
        double seconds, const std::function<void()>& each = [] {}) {
        const std::int64_t end = clock.now_us() + static_cast<std::int64_t>(seconds * 1e6);
        for (int guard = 0; guard < 1'000'000 && clock.now_us() < end; ++guard) {
            line.service();
            dish.service();
            idle.service();
            each();
            std::optional<std::int64_t> wake = line.next_wake_us();
            for (const auto w : {dish.next_wake_us(), idle.next_wake_us()})
                if (w && (!wake || *w < *wake)) wake = w;
            pump.wait(std::min(wake.value_or(end), end));
        }
    }
    bool at_park() {
        return azimuth_apart(dish_points().azimuth, 180.0) <= 0.1 &&
               std::fabs(dish_points().elevation - 45.0) <= 0.1 && !dish.moving();
    }
    std::size_t parks() const {
        return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [](auto& l) {
            return l.find(": parking") != std::string::npos;
        }));
    }

    IdlePark idle{dish, clock, log, 2 * minute_us};
    FrameServer frames{pump, line, dish.observer(), false,
                       log};  // goes before the line and the dish
};

TEST_F(IdleParkTest, NoClientAtAllParksAfterTheIdleTimeAndOnlyOnce) {
    run(119);
    EXPECT_EQ(parks(), 0u);
    EXPECT_FALSE(at_park());
    run(60);
    EXPECT_EQ(parks(), 1u);
    EXPECT_TRUE(logged("no rotator client has sent a command for 2 minutes: parking"));
    EXPECT_TRUE(logged("park: move to azimuth 180.00"));
    EXPECT_TRUE(at_park());
    // Moved away by hand at the controller, it is not parked again without a client.
    run(10 * 60);
    EXPECT_EQ(parks(), 1u);
}

TEST_F(IdleParkTest, AClientThatKeepsAskingKeepsTheDishAndItsGoingStartsTheCount) {
    std::int64_t next_ask = 0;
    const std::int64_t start = clock.now_us();
    // A tracker reads the position every 0.8 s for five minutes, and then goes.
    run(5 * 60, [&] {
        if (clock.now_us() >= next_ask) {
            (void)idle.position();
            next_ask = clock.now_us() + 800'000;
        }
    });
    EXPECT_EQ(parks(), 0u);
    idle.client_gone(7);
    const std::int64_t gone = clock.now_us();
    std::optional<std::int64_t> parked_at;
    run(3 * 60, [&] {
        if (!parked_at && parks() == 1) parked_at = clock.now_us();
    });
    EXPECT_EQ(parks(), 1u);
    // Two minutes after the client went, not after the start.
    ASSERT_TRUE(parked_at);
    EXPECT_GE(*parked_at - gone, 2 * minute_us);
    EXPECT_LE(*parked_at - gone, 2 * minute_us + host::us_per_s);
    EXPECT_GT(gone - start, 2 * minute_us);
    // And the next command counts again: a second park two minutes after it.
    (void)idle.set_position(200.0, 40.0);
    run(4 * 60);
    EXPECT_EQ(parks(), 2u);
    EXPECT_TRUE(at_park());
}

TEST_F(IdleParkTest, NeverWhileTheOperatorHasTheDishAndTheIdleTimeCountsFromItsEnd) {
    // The operator jogs from the frame port just before the park is due, and the dish
    // moves on for a while.
    run(115);
    const std::uint64_t panel = frames.attach("panel", [](std::string_view) {});
    const auto jog = protocol::build_frame(49, protocol::cmd_jog, "WF0200");
    frames.receive(panel, std::string(jog.begin(), jog.end()));
    std::optional<std::int64_t> hold_ended, parked_at;
    run(5 * 60, [&] {
        if (dish.operator_holds())
            hold_ended.reset();
        else if (!hold_ended)
            hold_ended = clock.now_us();
        if (!parked_at && parks() == 1) parked_at = clock.now_us();
        if (dish.operator_holds()) {
            EXPECT_EQ(parks(), 0u) << "parked under the operator's hand";
        }
    });
    ASSERT_TRUE(hold_ended);
    ASSERT_TRUE(parked_at);
    EXPECT_GE(*parked_at - *hold_ended, 2 * minute_us - host::us_per_s)
        << "the idle time counts from the hold's end";
    EXPECT_LE(*parked_at - *hold_ended, 2 * minute_us + host::us_per_s);
    EXPECT_EQ(parks(), 1u);
}

TEST(GpredictConfig, TheSitesLimitsInGpredictsTerms) {
    struct Case {
        const char* what;
        pointing::SiteValues values;
        int az_type;
    };
    pointing::SiteValues south;
    south.latitude = -33.5;
    south.longitude = 151.0;
    south.sightings[0] = {150.0, 30000, 20000};
    south.sightings[1] = {160.0, 40000, 20500};
    for (const Case& c :
         {Case{"north of the equator", testing::sim_site(), 0}, Case{"through north", south, 1}}) {
        SCOPED_TRACE(c.what);
        const pointing::SiteModel site = testing::build_site(c.values);
        const pointing::AzimuthRange& az = site.azimuth_range();
        const GpredictLimits g = gpredict_limits(site);
        EXPECT_EQ(g.az_type, c.az_type);
        // Two decimals, each inside the dish's range.
        const double min_az = az.through_north() ? az.min - 360 : az.min;
        EXPECT_GE(g.min_az, min_az);
        EXPECT_LT(g.min_az - min_az, 0.01);
        EXPECT_LE(g.max_az, az.max);
        EXPECT_LT(az.max - g.max_az, 0.01);
        EXPECT_GE(g.min_el, site.elevation_range().min);
        EXPECT_LE(g.max_el, site.elevation_range().max);
        EXPECT_LT(g.min_az, g.max_az) << "gpredict clamps into min..max";
        EXPECT_GE(g.threshold, site.tolerance_deg()) << "no target it asks for is left undone";
        const std::string rot = gpredict_rot_file(site, {"127.0.0.1", 4533});
        for (const std::string& line :
             {std::string("[Rotator]\n"), std::string("\nHost=127.0.0.1\n"),
              std::string("\nPort=4533\n"), "\nMinAz=" + two_decimals(g.min_az) + "\n",
              "\nMaxAz=" + two_decimals(g.max_az) + "\n",
              "\nMinEl=" + two_decimals(g.min_el) + "\n",
              "\nMaxEl=" + two_decimals(g.max_el) + "\n",
              "\nAzType=" + std::to_string(c.az_type) + "\n"})
            EXPECT_NE(rot.find(line), std::string::npos) << line << "\n" << rot;
    }
}

}  // namespace
}  // namespace rotd
