#include "pointing/angles.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <system_error>

namespace pointing {

int convert_deg_min_to_deg(double& x) {
    if (!std::isfinite(x)) return 1;
    // The minutes are read from the decimal digits of the entry, not from its binary value:
    // 1.60 is 1.6000000000000000888 in binary, and (x - 1) / 0.6 comes out above 1. The
    // shortest decimal that reads back as x is the entry as typed (for up to 15 significant
    // digits), so that every DD.60 reads alike and 38.599 is 38 degrees 59.9 minutes.
    char buf[400];
    const auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::fixed);
    if (ec != std::errc()) return 1;
    const std::string_view digits(buf, static_cast<std::size_t>(end - buf));
    const std::size_t point = digits.find('.');
    const std::string_view frac =
        point == std::string_view::npos ? std::string_view() : digits.substr(point + 1);
    // More than 60 minutes: a fraction above .6, digit by digit.
    if (!frac.empty() &&
        (frac[0] > '6' || (frac[0] == '6' && frac.find_first_not_of('0', 1) != frac.npos)))
        return 1;
    double fraction = 0.0;  // the digits after the point, as 0.ddd
    if (!frac.empty()) {
        const std::string text = "0." + std::string(frac);
        std::from_chars(text.data(), text.data() + text.size(), fraction);
    }
    const double degrees = fraction / minute_divisor;
    x = std::trunc(x) + (x < 0.0 ? -degrees : degrees);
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
