/*
 * Turns a satellite's position and velocity into the direction, distance and range rate seen from
 * a site. An orbit state is first rotated by the sidereal angle into the earth-fixed frame, then
 * takes the same path as a position already given there: the site's own position is subtracted and
 * the difference projected onto the site's east, north and up axes. Nothing is kept between calls.
 */
#include "pointing/look_angles.h"

#include <cmath>
#include <numbers>

namespace pointing {
namespace {

constexpr double wgs84_a = 6378.137;  // km
constexpr double wgs84_f = 1.0 / 298.257223563;
constexpr double wgs84_e2 = wgs84_f * (2.0 - wgs84_f);
constexpr double earth_rotation = 7.292115146706979e-5;  // rad/s
constexpr double deg = std::numbers::pi / 180.0;

}  // namespace

std::array<double, 3> site_position(const GeodeticSite& site) {
    const double lat = site.latitude * deg, lon = site.longitude * deg;
    const double sin_lat = std::sin(lat), cos_lat = std::cos(lat);
    // The radius of curvature in the prime vertical.
    const double n = wgs84_a / std::sqrt(1.0 - wgs84_e2 * sin_lat * sin_lat);
    return {(n + site.height) * cos_lat * std::cos(lon),
            (n + site.height) * cos_lat * std::sin(lon),
            (n * (1.0 - wgs84_e2) + site.height) * sin_lat};
}

LookAngles look_angles(const GeodeticSite& site, const OrbitState& state, double julian_date) {
    const double g = greenwich_sidereal_time(julian_date);
    const double c = std::cos(g), s = std::sin(g);
    const std::array<double, 3>& r = state.position;
    const std::array<double, 3>& v = state.velocity;
    // Earth-fixed position, and velocity relative to the turning earth.
    const double x = c * r[0] + s * r[1], y = -s * r[0] + c * r[1], z = r[2];
    // The rotation terms take the frame's own motion out of the velocity. For a geostationary
    // satellite on the x axis, the inertial 3.075 km/s along y less earth_rotation times 42164 km
    // leaves about zero.
    const double vx = c * v[0] + s * v[1] + earth_rotation * y;
    const double vy = -s * v[0] + c * v[1] - earth_rotation * x;
    const double vz = v[2];
    return look_angles_earth_fixed(site, {x, y, z}, {vx, vy, vz});
}

LookAngles look_angles_earth_fixed(const GeodeticSite& site, const std::array<double, 3>& r,
                                   const std::array<double, 3>& v) {
    const std::array<double, 3> p = site_position(site);
    const double dx = r[0] - p[0], dy = r[1] - p[1], dz = r[2] - p[2];
    const double lat = site.latitude * deg, lon = site.longitude * deg;
    const double sin_lat = std::sin(lat), cos_lat = std::cos(lat);
    const double sin_lon = std::sin(lon), cos_lon = std::cos(lon);
    const double east = -sin_lon * dx + cos_lon * dy;
    const double north = -sin_lat * cos_lon * dx - sin_lat * sin_lon * dy + cos_lat * dz;
    const double up = cos_lat * cos_lon * dx + cos_lat * sin_lon * dy + sin_lat * dz;

    LookAngles out;
    out.range = std::sqrt(dx * dx + dy * dy + dz * dz);
    double az = std::atan2(east, north) / deg;
    // A tiny negative angle plus 360 can round to exactly 360, which the next line turns into 0 to
    // keep the range half-open.
    if (az < 0.0) az += 360.0;
    out.azimuth = az >= 360.0 ? 0.0 : az;
    out.elevation = std::atan2(up, std::hypot(east, north)) / deg;
    // At zero range there is no line of sight to project the velocity on, so the division is
    // avoided.
    out.range_rate = out.range > 0.0 ? (dx * v[0] + dy * v[1] + dz * v[2]) / out.range : 0.0;
    return out;
}

}  // namespace pointing
