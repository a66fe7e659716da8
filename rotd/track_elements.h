#pragma once
// The element set the daemon's program track follows: read from a file of two-line sets, the
// one named on the command line picked, its orbit built, and its age judged. Elements drift
// away from the real orbit as they age (a near-earth set by kilometres a day), so a set older
// than a limit is refused, and one dated more than a day ahead is refused as a wrong file or
// a wrong clock.
#include <optional>
#include <string>

#include "host/core/result.h"
#include "pointing/sgp4.h"
#include "pointing/two_line_elements.h"

namespace rotd {

inline constexpr double default_near_earth_age_days = 14.0;
inline constexpr double default_deep_space_age_days = 30.0;
inline constexpr double largest_future_days = 1.0;
inline constexpr std::size_t largest_element_file = std::size_t{1} << 20;
// Under this much time left before the age limit, the log warns (at the start, then daily).
inline constexpr double age_warning_days = 2.0;

// "NAME (catalog N)", or "catalog N" for a set without a name line.
std::string set_label(const pointing::ElementSet& set);

struct TrackElements {
    std::string file;
    pointing::ElementSet set;
    pointing::Orbit orbit;
    double max_age_days = 0.0;  // the limit that holds for this set

    std::string label() const { return set_label(set); }
    // Days from the epoch to the Julian date (negative before it).
    double age_days(double julian_date) const { return julian_date - orbit.epoch_julian_date(); }
};

// The age limit for the set's orbit: the one given, or the default for near-earth or deep space.
double age_limit_days(const pointing::Orbit& orbit, std::optional<double> given_days);

// Reads the file (a regular file of at most 1 MiB) and picks the set whose name is `sat`
// (letter case and the spaces around it aside; a catalog number also names it), or the file's
// only set when `sat` is empty; refuses it when too old or dated ahead at the Julian date
// `now`. On a fault, the message for the user, naming the file and the set.
host::Result<TrackElements> load_track_elements(const std::string& path, const std::string& sat,
                                                std::optional<double> max_age_days, double now);

// A Julian date as "2027-01-01 12:00 UTC".
std::string utc_text(double julian_date);

}  // namespace rotd
