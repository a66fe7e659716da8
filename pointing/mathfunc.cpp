/*
 * Turns the positions of a site and a satellite into azimuth and elevation. The steps share the
 * fields of PointingGeometry and build on each other: the site's frame and position first, then
 * the satellite and its offset projected on that frame, then the two angles. After a change of
 * site all three must run again; after a change of satellite, the last two.
 */
#include "pointing/mathfunc.h"

#include <cmath>

namespace pointing {

double deg_to_rad(double deg) {
    return deg * pi / 180.0;
}

double rad_to_deg(double rad) {
    return rad * 180.0 / pi;
}

double atn2(double y, double x) {
    // A satellite straight overhead has no horizontal part, so its azimuth is settled as 0 here
    // and not by rounding noise.
    if (std::fabs(x) < atn2_dead_zone && std::fabs(y) < atn2_dead_zone) return 0.0;
    double a = std::atan2(y, x);
    // For y = -1 and x = 0 atan2 gives about -1.5708, which becomes 4.7124.
    if (a < 0.0) a += two_pi;
    return a;
}

void vector_subtraction(const vector& vector1, const vector& vector2, vector& result) {
    result.x = vector1.x - vector2.x;
    result.y = vector1.y - vector2.y;
    result.z = vector1.z - vector2.z;
}

double vector_dot_product(const vector& vector1, const vector& vector2) {
    return vector1.x * vector2.x + vector1.y * vector2.y + vector1.z * vector2.z;
}

double vector_magnitude(const vector& vector_arg) {
    return std::sqrt(vector_dot_product(vector_arg, vector_arg));
}

void vector_scaler_multiplication(double scaler, const vector& vector_arg, vector& result) {
    result.x = scaler * vector_arg.x;
    result.y = scaler * vector_arg.y;
    result.z = scaler * vector_arg.z;
}

void vector_negate(vector& vector_arg) {
    vector_arg.x = -vector_arg.x;
    vector_arg.y = -vector_arg.y;
    vector_arg.z = -vector_arg.z;
}

void PointingGeometry::get_antenna_vectors() {
    const double sin_lat = std::sin(ant_lat), cos_lat = std::cos(ant_lat);
    const double sin_lon = std::sin(ant_lon), cos_lon = std::cos(ant_lon);
    // The three vectors have length 1 and are at right angles, so a dot product with each gives a
    // component directly. At latitude 0, longitude 0, m is (1, 0, 0), k is (0, 0, -1) and l is (0,
    // 1, 0).
    ant_m_vector = {cos_lat * cos_lon, cos_lat * sin_lon, sin_lat};
    ant_k_vector = {sin_lat * cos_lon, sin_lat * sin_lon, -cos_lat};  // south
    ant_l_vector = {-sin_lon, cos_lon, 0.0};                          // east
    // South of the equator the frame turns round so that k still points at the satellites;
    // a site on the equator keeps south and east.
    if (ant_lat < 0.0) {
        // Negating both is a half turn about the vertical; negating one alone would mirror the
        // azimuth.
        vector_negate(ant_k_vector);
        vector_negate(ant_l_vector);
    }
    vector_scaler_multiplication(earth_radius, ant_m_vector, ant_vector);
}

void PointingGeometry::get_satellite_mount_vectors() {
    const vector direction{std::cos(sat_inclin) * std::cos(sat_lon),
                           std::cos(sat_inclin) * std::sin(sat_lon), std::sin(sat_inclin)};
    vector_scaler_multiplication(orbit_radius, direction, sat_vector);
    vector d;
    vector_subtraction(sat_vector, ant_vector, d);
    // From latitude 0, longitude 0 to a satellite at longitude 0, d is (22282, 0, 0) and the
    // result (0, 0, 22282): straight up.
    pointing_vector = {vector_dot_product(d, ant_k_vector), vector_dot_product(d, ant_l_vector),
                       vector_dot_product(d, ant_m_vector)};
}

void PointingGeometry::get_azim_elev_given_pointing_vec(double& azim, double& elev) const {
    azim = atn2(pointing_vector.y, pointing_vector.x);
    const vector horizontal{pointing_vector.x, pointing_vector.y, 0.0};
    // The magnitude is never negative, so a satellite below the horizon gives an angle in the last
    // quarter turn, which locate_satellite folds to a negative one.
    elev = atn2(pointing_vector.z, vector_magnitude(horizontal));
}

}  // namespace pointing
