#pragma once
// The SGP4 orbit model of the space surveillance network, which the two-line element sets are
// fitted to: near-earth (SGP4) for periods under 225 minutes, with the deep-space terms (SDP4)
// beyond. Positions and velocities are in the true-equator, mean-equinox frame of the date
// (TEME), in kilometres and kilometres per second. The earth model is WGS-72; the sidereal time
// at the epoch and the node near the equator are worked out as the 2006 revision's "improved"
// mode does; its published verification output agrees with that.
//
// The model stops where its own equations break down, and says why:
//   eccentricity            the mean eccentricity left [-0.001, 1) (drag has taken it away)
//   mean_motion             the mean motion is not positive
//   perturbed_eccentricity  the lunar-solar terms took the eccentricity out of [0, 1]
//   semi_latus_rectum       the orbit's semi-latus rectum is negative
//   decayed                 the satellite is below the earth's surface
// and two of its own: a time that is not finite or more than a century from the epoch (the
// resonance integrator steps from the epoch), and an orbit the equations give no finite value.
#include <array>
#include <optional>
#include <string_view>

#include "host/core/result.h"
#include "pointing/deep_space.h"
#include "pointing/two_line_elements.h"

namespace pointing {

enum class OrbitFault {
    none,
    eccentricity,
    mean_motion,
    perturbed_eccentricity,
    semi_latus_rectum,
    decayed,
    time_out_of_range,
    not_finite,
};
std::string_view describe(OrbitFault fault);

struct OrbitState {
    std::array<double, 3> position{};  // km
    std::array<double, 3> velocity{};  // km/s
    OrbitFault fault = OrbitFault::none;
    explicit operator bool() const { return fault == OrbitFault::none; }
};

class Orbit {
  public:
    // The model of the set's orbit; fails, naming the fault, when the elements are outside
    // what the model takes (an eccentricity outside [0, 1), a mean motion not above zero, or
    // elements whose coefficients come out infinite).
    static host::Result<Orbit> from(const ElementSet& set);

    // Where the satellite is at minutes after (or before) the epoch. Never throws; every value
    // is finite when the fault is none. A resonant deep-space orbit keeps the integrator's last
    // step between calls (the numbers do not depend on it), so one Orbit serves one thread.
    static constexpr double longest_reach = 100.0 * 365.25 * 1440.0;  // minutes
    OrbitState at(double minutes) const;

    bool deep_space() const { return deep_.has_value(); }
    // The epoch in days since 0 h on 31 December 1949, and its Julian date.
    double epoch() const { return epoch_; }
    double epoch_julian_date() const { return epoch_ + 2433281.5; }
    // Mean motion (radians per minute) with the earth's oblateness removed.
    double mean_motion() const { return no_; }

  private:
    Orbit() = default;

    double epoch_ = 0.0, gmst_ = 0.0;
    // Elements at the epoch, radians and radians per minute.
    double ecco_ = 0, inclo_ = 0, nodeo_ = 0, argpo_ = 0, mo_ = 0, no_ = 0, bstar_ = 0;
    // Secular rates and the drag coefficients of the near-earth model.
    double mdot_ = 0, argpdot_ = 0, nodedot_ = 0, nodecf_ = 0;
    double cc1_ = 0, cc4_ = 0, cc5_ = 0, t2cof_ = 0, t3cof_ = 0, t4cof_ = 0, t5cof_ = 0;
    double d2_ = 0, d3_ = 0, d4_ = 0, omgcof_ = 0, xmcof_ = 0, eta_ = 0, delmo_ = 0, sinmao_ = 0;
    double con41_ = 0, x1mth2_ = 0, x7thm1_ = 0, xlcof_ = 0, aycof_ = 0;
    // A low perigee (under 220 km) drops the higher drag terms; so does deep space.
    bool simple_drag_ = false;
    std::optional<orbit::DeepSpace> deep_;
};

// Greenwich mean sidereal time in radians, [0, 2 pi), at a Julian date of UT1 (IAU 1982).
double greenwich_sidereal_time(double julian_date_ut1);

}  // namespace pointing
