#include "pointing/sgp4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace pointing {
namespace {

// A geostationary satellite's elements (ITALSAT 2 of the verification set, inclined 3.85 deg).
ElementSet geostationary() {
    ElementSet s;
    s.catalog_number = 24208;
    s.epoch_year = 2006;
    s.epoch_day = 177.04061740;
    s.mean_motion_dot = -0.00000094;
    s.bstar = 0.0001;
    s.inclination = 3.8536;
    s.raan = 80.0121;
    s.eccentricity = 0.0026640;
    s.arg_perigee = 311.0977;
    s.mean_anomaly = 48.3000;
    s.mean_motion = 1.00778054;
    return s;
}

TEST(Orbit, RefusesElementsTheModelCannotTake) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        double eccentricity, mean_motion, inclination;
        OrbitFault fault;
    };
    const Case cases[] = {
        {"eccentricity 1", 1.0, 1.0, 3.0, OrbitFault::eccentricity},
        {"negative eccentricity", -0.01, 1.0, 3.0, OrbitFault::eccentricity},
        {"eccentricity NaN", nan, 1.0, 3.0, OrbitFault::eccentricity},
        {"mean motion 0", 0.1, 0.0, 3.0, OrbitFault::mean_motion},
        {"mean motion negative", 0.1, -1.0, 3.0, OrbitFault::mean_motion},
        {"mean motion NaN", 0.1, nan, 3.0, OrbitFault::mean_motion},
        {"inclination NaN", 0.1, 1.0, nan, OrbitFault::not_finite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ElementSet s = geostationary();
        s.eccentricity = c.eccentricity;
        s.mean_motion = c.mean_motion;
        s.inclination = c.inclination;
        const host::Result<Orbit> orbit = Orbit::from(s);
        ASSERT_FALSE(orbit);
        EXPECT_EQ(orbit.reason(), describe(c.fault));
    }
}

TEST(Orbit, DeepSpaceFromA225MinutePeriod) {
    struct Case {
        double revs_per_day;
        bool deep;
    };
    // The period is the model's own (Brouwer's mean motion), a little off 1440 / n.
    for (const Case c :
         {Case{6.3, true}, Case{6.5, false}, Case{1.0027, true}, Case{15.5, false}}) {
        SCOPED_TRACE(c.revs_per_day);
        ElementSet s = geostationary();
        s.mean_motion = c.revs_per_day;
        const host::Result<Orbit> orbit = Orbit::from(s);
        ASSERT_TRUE(orbit) << orbit.reason();
        EXPECT_EQ(orbit->deep_space(), c.deep);
    }
}

TEST(Orbit, TimesOutsideTheModelsReachAreRefused) {
    const host::Result<Orbit> orbit = Orbit::from(geostationary());
    ASSERT_TRUE(orbit);
    for (const double t : {std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(), -1e12, 1e12}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(orbit->at(t).fault, OrbitFault::time_out_of_range);
    }
    // A year on, the resonance integrated all the way: still near the geostationary radius.
    const OrbitState year = orbit->at(365.25 * 1440.0);
    ASSERT_TRUE(year) << describe(year.fault);
    const double r = std::hypot(year.position[0], year.position[1], year.position[2]);
    EXPECT_NEAR(r, 42164.0, 200.0);
}

// The resonance integrator keeps the step it reached: asked in any order, forwards, backwards
// and across the epoch, an orbit gives exactly what a fresh one gives at each time.
TEST(Orbit, TheOrderOfTheTimesAskedChangesNothing) {
    ElementSet molniya = geostationary();
    molniya.eccentricity = 0.6877146;
    molniya.inclination = 64.1586;
    molniya.mean_motion = 2.00491383;
    const double times[] = {30000.0, 700.0, 2000.0, -5000.0,  44000.0, -100.0,
                            0.0,     719.0, 1441.0, -30000.0, 30000.5};
    for (const ElementSet& set : {geostationary(), molniya}) {
        SCOPED_TRACE(set.mean_motion);
        const host::Result<Orbit> reused = Orbit::from(set);
        ASSERT_TRUE(reused);
        for (const double t : times) {
            SCOPED_TRACE(t);
            const OrbitState a = reused->at(t);
            const OrbitState b = (*Orbit::from(set)).at(t);
            ASSERT_TRUE(a && b);
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(a.position[i], b.position[i]);
                EXPECT_EQ(a.velocity[i], b.velocity[i]);
            }
        }
    }
}

// Elements anywhere in the ranges the reader lets through: the model either names a fault or
// gives finite numbers, never a NaN presented as a position.
TEST(Orbit, NoNaNForAnyElementsTheReaderTakes) {
    std::mt19937 rng(27);
    auto uniform = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng);
    };
    int positions = 0;
    for (int k = 0; k < 4000; ++k) {
        ElementSet s = geostationary();
        s.eccentricity = k % 7 == 0 ? 0.9999999 : uniform(0.0, 0.9999999);
        s.mean_motion = k % 5 == 0 ? uniform(1e-8, 0.01) : uniform(1e-8, 19.99999999);
        s.inclination = k % 11 == 0 ? 180.0 : uniform(0.0, 180.0);
        s.raan = uniform(0.0, 360.0);
        s.arg_perigee = uniform(0.0, 360.0);
        s.mean_anomaly = uniform(0.0, 360.0);
        s.bstar = (k % 3 == 0 ? -1.0 : 1.0) * uniform(0.0, 0.99999e9);
        const host::Result<Orbit> orbit = Orbit::from(s);
        if (!orbit) continue;
        for (const double t : {0.0, -720.0, 1.0, 1440.0, 30.0 * 1440.0}) {
            const OrbitState state = orbit->at(t);
            if (!state) continue;
            ++positions;
            for (int i = 0; i < 3; ++i) {
                ASSERT_TRUE(std::isfinite(state.position[i]) && std::isfinite(state.velocity[i]))
                    << "set " << k << " at " << t;
            }
        }
    }
    EXPECT_GT(positions, 1000);  // the sample did reach the model's equations
}

}  // namespace
}  // namespace pointing
