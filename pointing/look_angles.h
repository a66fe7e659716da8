#pragma once
// Where a satellite stands in the sky of a site on the WGS-84 ellipsoid: compass azimuth,
// elevation, range and range rate, from the orbit model's position and velocity.
//
// The model's frame (true equator, mean equinox of the date) turns into the earth-fixed frame
// by the Greenwich mean sidereal time of the same date, as the model defines it; polar motion
// (a few metres) is left out. The date is UT1; UTC in its place, under 0.9 s off, turns the
// earth by up to 0.004 degree, which moves a low satellite's direction by up to about 0.05
// degree at a range of 500 km and a geostationary satellite's by about 0.004 degree.
#include <array>

#include "pointing/sgp4.h"

namespace pointing {

struct GeodeticSite {
    double latitude = 0.0;   // decimal degrees, positive north (geodetic, WGS-84)
    double longitude = 0.0;  // decimal degrees, positive east
    double height = 0.0;     // km above the ellipsoid
};

struct LookAngles {
    double azimuth = 0.0;     // compass degrees [0, 360): 0 north, 90 east
    double elevation = 0.0;   // degrees above the horizontal plane, -90 to 90
    double range = 0.0;       // km
    double range_rate = 0.0;  // km/s, positive while the satellite moves away
};

// The site in the earth-fixed frame, km.
std::array<double, 3> site_position(const GeodeticSite& site);

// The look angles of a satellite whose state (TEME, km and km/s; its fault is not looked at)
// holds at the Julian date.
LookAngles look_angles(const GeodeticSite& site, const OrbitState& state, double julian_date);

// The look angles of a satellite at a position and velocity in the earth-fixed frame (km and
// km/s; the velocity relative to the turning earth).
LookAngles look_angles_earth_fixed(const GeodeticSite& site, const std::array<double, 3>& position,
                                   const std::array<double, 3>& velocity);

}  // namespace pointing
