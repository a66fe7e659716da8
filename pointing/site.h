#pragma once
// The calibration of one dish as the site file holds it: the site, the two satellites on which
// the installer read the counts, and the optional park position, tolerance and limits.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pointing {

inline constexpr std::int32_t lowest_count = 40;
inline constexpr std::int32_t highest_count = 65000;
inline constexpr double default_tolerance = 0.1;  // degrees
inline constexpr double largest_tolerance = 10.0;

struct Sighting {
    double longitude = 0.0;  // of the satellite, decimal degrees, positive east
    std::int32_t azimuth_count = 0;
    std::int32_t elevation_count = 0;
};

// A satellite of the site's sky by its name and orbital longitude (decimal degrees, positive
// east), for the web page's sky view.
struct NamedSatellite {
    std::string name;
    double longitude = 0.0;
};

struct SiteValues {
    double latitude = 0.0;   // degrees.minutes as entered, positive north
    double longitude = 0.0;  // degrees.minutes as entered, positive east
    std::array<Sighting, 2> sightings{};
    // Compass azimuth (0 north, 90 east) and elevation, in degrees.
    std::optional<double> park_azimuth, park_elevation;
    double tolerance = default_tolerance;
    std::optional<double> azimuth_min, azimuth_max;  // azimuth_min above azimuth_max: through north
    std::optional<double> elevation_min, elevation_max;
    std::vector<NamedSatellite> satellites;  // optional, any number
    std::optional<double> beam_width;        // degrees, the dish's beam between its -3 dB points
};

}  // namespace pointing
