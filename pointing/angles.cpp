#include "pointing/angles.h"

#include <cmath>

namespace pointing {

int convert_deg_min_to_deg(double& x) {
    const double i = std::trunc(x);
    const double frac = (x - i) / minute_divisor;
    if (std::fabs(frac) > 1.0) return 1;
    x = i + frac;
    return 0;
}

void locate_satellite(PointingGeometry& geo, double& azim_rad, double& elev_rad) {
    geo.get_satellite_mount_vectors();
    geo.get_azim_elev_given_pointing_vec(azim_rad, elev_rad);
    if (azim_rad > pi) azim_rad -= two_pi;
    if (elev_rad > pi) elev_rad -= two_pi;
}

SkyAngles sky_angles(double lat_deg, double lon_deg, double sat_lon_deg) {
    PointingGeometry geo;
    geo.ant_lat = deg_to_rad(lat_deg);
    geo.ant_lon = deg_to_rad(lon_deg);
    geo.get_antenna_vectors();
    geo.sat_lon = deg_to_rad(sat_lon_deg);
    double azim = 0.0, elev = 0.0;
    locate_satellite(geo, azim, elev);
    return {rad_to_deg(azim), rad_to_deg(elev)};
}

double wrap_360(double x) {
    double r = std::fmod(x, 360.0);
    if (r < 0.0) r += 360.0;
    return r >= 360.0 ? 0.0 : r;  // -1e-17 + 360 rounds to 360
}

double fold_180(double x) {
    const double r = wrap_360(x);
    return r > 180.0 ? r - 360.0 : r;
}

double compass_from_sky(double sky_azimuth_deg, bool southern) {
    return wrap_360((southern ? 360.0 : 180.0) - sky_azimuth_deg);
}

double sky_from_compass(double compass_deg, bool southern) {
    return fold_180((southern ? 360.0 : 180.0) - compass_deg);
}

}  // namespace pointing
