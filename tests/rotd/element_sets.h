#pragma once
// Two-line element sets made for the tests from orbital elements, with valid checksums, and
// the satellite's place in the sky of a site worked out on their orbit.
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "pointing/look_angles.h"
#include "pointing/sgp4.h"
#include "pointing/two_line_elements.h"

namespace rotd::testing {

struct OrbitElements {
    std::string name = "TEST SAT";
    int catalog = 90001;
    int epoch_year = 26;  // two digits
    double epoch_day = 365.5;
    double inclination = 0, raan = 0, eccentricity = 0, arg_perigee = 0, mean_anomaly = 0;
    double mean_motion = 1.00273791;  // rev/day
};

inline std::string with_checksum(const char* line68) {
    const std::string l(line68);
    return l + std::to_string(pointing::element_line_checksum(l));
}

// The set as a file holds it: a name line and the two lines.
inline std::string element_text(const OrbitElements& o) {
    char l1[80], l2[80];
    std::snprintf(l1, sizeof l1, "1 %05dU 26001A   %02d%012.8f  .00000000  00000-0  00000-0 0  999",
                  o.catalog, o.epoch_year, o.epoch_day);
    std::snprintf(l2, sizeof l2, "2 %05d %8.4f %8.4f %07ld %8.4f %8.4f %11.8f%5d", o.catalog,
                  o.inclination, o.raan, std::lround(o.eccentricity * 1e7), o.arg_perigee,
                  o.mean_anomaly, o.mean_motion, 1);
    return o.name + "\n" + with_checksum(l1) + "\n" + with_checksum(l2) + "\n";
}

inline pointing::Orbit orbit_of(const OrbitElements& o) {
    const auto set = pointing::read_element_set(element_text(o));
    if (!set) throw std::runtime_error(set.reason());
    const auto orbit = pointing::Orbit::from(*set);
    if (!orbit) throw std::runtime_error(orbit.reason());
    return *orbit;
}

// A geostationary satellite in inclined orbit over `longitude` at its epoch: the mean anomaly
// is chosen so that the sub-satellite point lies there (nearly circular, so the longitude is
// the node, the perigee and the anomaly less the earth's turn).
inline OrbitElements inclined_geostationary(double longitude, double inclination) {
    OrbitElements o;
    o.name = "INCLINED GEO";
    o.inclination = inclination;
    o.raan = 80.0;
    o.eccentricity = 0.0002;
    o.arg_perigee = 0.0;
    // The epoch's Julian date, from a first try: the anomaly does not change it.
    const double gmst = pointing::greenwich_sidereal_time(orbit_of(o).epoch_julian_date()) * 180.0 /
                        std::numbers::pi;
    o.mean_anomaly = std::fmod(longitude + gmst - o.raan - o.arg_perigee + 720.0, 360.0);
    return o;
}

inline pointing::LookAngles look_from(const pointing::Orbit& orbit,
                                      const pointing::GeodeticSite& site, double julian_date) {
    return pointing::look_angles(site, orbit.at((julian_date - orbit.epoch_julian_date()) * 1440.0),
                                 julian_date);
}

}  // namespace rotd::testing
