#pragma once
// The atmosphere bends the line of sight down towards the ground, so that a satellite low in
// the sky is seen, and must be pointed at, a little higher than its geometric elevation: half a
// degree at the horizon, 0.16 degree at 5 degrees, 0.017 at 45. Left out unless asked for: a
// dish's beam at the elevations it is used at is most often wider than that.
//
// Saemundsson's formula (Sky and Telescope, 1986; J. Meeus, "Astronomical Algorithms", 2nd
// ed., formula 16.4), the inverse of Bennett's, for the geometric elevation h in degrees, at
// 1010 hPa and 10 C:  R = 1.02 / tan(h + 10.3 / (h + 5.11))  minutes of arc.
#include "pointing/look_angles.h"

namespace pointing {

// The refraction in degrees at a geometric elevation; none below -1 degree, where the formula
// no longer holds (and no dish points).
double refraction(double elevation);

// The look angles with the elevation raised by the refraction.
inline LookAngles refracted(LookAngles a) {
    a.elevation += refraction(a.elevation);
    if (a.elevation > 90.0) a.elevation = 90.0;
    return a;
}

}  // namespace pointing
