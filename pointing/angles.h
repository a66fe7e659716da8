#pragma once
// Angles of the site and of the dish: degrees.minutes as the installer enters them, the
// geometry's angles folded round the direction of the equator, and compass azimuth.
#include "pointing/mathfunc.h"

namespace pointing {

inline constexpr double minute_divisor = 0.6;

// Degrees.minutes (38.30 is 38 degrees 30 minutes) to decimal degrees in place, the minutes
// taken from the decimal digits (38.599 is 59.9 minutes, 38.60 is 39 degrees). Returns 0, or 1
// when the minutes exceed 60; x is then left as it was.
int convert_deg_min_to_deg(double& x);

// Where a satellite stands in the sky of the site whose vectors are in geo (get_antenna_vectors
// has run), the satellite's longitude being geo.sat_lon: azimuth from the k axis towards the l
// axis and elevation, both in radians folded into (-pi, pi].
void locate_satellite(PointingGeometry& geo, double& azim_rad, double& elev_rad);

// The satellite at sat_lon_deg seen from the site (all three in decimal degrees): azimuth
// from the k axis towards the l axis and elevation, in degrees folded into (-180, 180].
struct SkyAngles {
    double azimuth = 0.0;
    double elevation = 0.0;
};
SkyAngles sky_angles(double lat_deg, double lon_deg, double sat_lon_deg);

// The k axis points from the site towards the equator: south at a northern site or one on the
// equator, north at a southern site.
inline bool southern_site(double lat_deg) {
    return lat_deg < 0.0;
}

// x modulo 360 in [0, 360).
double wrap_360(double x);
// x modulo 360 in (-180, 180].
double fold_180(double x);

// Compass azimuth (0 north, 90 east) in [0, 360) from the geometry's azimuth in degrees: at a
// northern site 180 minus the angle from south towards east, at a southern site 360 minus the
// angle from north towards west.
double compass_from_sky(double sky_azimuth_deg, bool southern);
// The inverse: the geometry's azimuth in (-180, 180] of a compass azimuth.
double sky_from_compass(double compass_deg, bool southern);

}  // namespace pointing
