#pragma once
// Times of the orbit data and of the predictions: UTC in the ISO 8601 form
// "2027-01-01T12:30:00Z", held as a Julian date (days; a double keeps it to some 40
// microseconds, far finer than any pointing needs).
#include <string>
#include <string_view>

#include "host/core/result.h"

namespace pointing {

// The Julian date of 0 h UTC on 1 January 1970.
inline constexpr double unix_epoch_julian_date = 2440587.5;

// "YYYY-MM-DDTHH:MM[:SS[.fraction]]" with an optional "Z" (a space may stand for the "T");
// years 1900 to 2199. Other time zones are refused, and so is a 60th second: leap seconds are
// not counted, as the orbit models do not count them.
host::Result<double> parse_utc(std::string_view text);

// The Julian date as "YYYY-MM-DDTHH:MM:SSZ", rounded to the second.
std::string format_utc(double julian_date);

inline double julian_date_from_unix(double seconds) {
    return unix_epoch_julian_date + seconds / 86400.0;
}

}  // namespace pointing
