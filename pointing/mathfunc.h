#pragma once
// Where a geostationary satellite stands in the sky of the antenna site. A spherical Earth and a
// circular orbit about its centre, in Earth-fixed coordinates: x towards latitude 0 longitude 0,
// y towards latitude 0 longitude 90 degrees east, z towards the north pole.
//
// The constants are the controller's own (pi to six decimals): the installer's figures must
// agree with what the MX8100 computes, not with a more exact model.

namespace pointing {

struct vector {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

inline constexpr double pi = 3.141593;
inline constexpr double two_pi = 6.283186;
inline constexpr double earth_radius = 3960.0;   // statute miles
inline constexpr double orbit_radius = 26242.0;  // 3960 plus 22282
inline constexpr double atn2_dead_zone = 1e-12;

double deg_to_rad(double deg);
double rad_to_deg(double rad);
// Full-circle arc tangent of y over x in [0, two_pi): the library's atan2, with two_pi added
// when that is negative; 0.0 when both arguments are next to nothing.
double atn2(double y, double x);

void vector_subtraction(const vector& vector1, const vector& vector2, vector& result);
double vector_dot_product(const vector& vector1, const vector& vector2);
double vector_magnitude(const vector& vector_arg);
// result may be vector_arg itself.
void vector_scaler_multiplication(double scaler, const vector& vector_arg, vector& result);
void vector_negate(vector& vector_arg);

// The site, the satellite and the vectors between them (angles in radians).
struct PointingGeometry {
    double ant_lat = 0.0;     // positive north
    double ant_lon = 0.0;     // positive east
    double sat_lon = 0.0;     // positive east
    double sat_inclin = 0.0;  // the satellite stays in the equatorial plane

    vector ant_m_vector;  // up
    vector ant_k_vector;  // horizontal, from the site towards the equator
    vector ant_l_vector;  // horizontal, east at a northern site, west at a southern one
    vector ant_vector;
    vector sat_vector;
    vector pointing_vector;  // antenna to satellite in the (k, l, m) frame

    // The local frame and position of the site, from ant_lat and ant_lon.
    void get_antenna_vectors();
    // The satellite and the pointing vector; the site's vectors must be those of the site.
    void get_satellite_mount_vectors();
    // Azimuth from the k axis towards the l axis and elevation, both in [0, two_pi).
    void get_azim_elev_given_pointing_vec(double& azim, double& elev) const;
};

}  // namespace pointing
