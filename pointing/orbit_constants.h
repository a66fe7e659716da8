#pragma once
// The earth model of the SGP4/SDP4 orbit models: WGS-72, as the element sets are fitted with and
// as the published verification run uses. Lengths in earth radii and time in minutes inside
// the model; kilometres and seconds outside.
#include <cmath>
#include <numbers>

namespace pointing::orbit {

inline constexpr double pi = std::numbers::pi;
inline constexpr double two_pi = 2.0 * std::numbers::pi;
inline constexpr double deg = pi / 180.0;
inline constexpr double minutes_per_day = 1440.0;

inline constexpr double mu = 398600.8;            // km^3/s^2
inline constexpr double earth_radius = 6378.135;  // km
inline constexpr double j2 = 0.001082616;
inline constexpr double j3 = -0.00000253881;
inline constexpr double j4 = -0.00000165597;
inline constexpr double j3_over_j2 = j3 / j2;

// sqrt(mu) in earth radii^1.5 per minute.
inline const double xke = 60.0 / std::sqrt(earth_radius * earth_radius * earth_radius / mu);
inline const double km_per_s = earth_radius * xke / 60.0;  // one earth radius per minute

inline constexpr double two_thirds = 2.0 / 3.0;

// The atmosphere's density function: its reference height q0 and s, in earth radii.
inline constexpr double s_km = 78.0;
inline constexpr double q0_km = 120.0;

}  // namespace pointing::orbit
