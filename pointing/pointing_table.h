#pragma once
// A time-tagged table of pointings, for a satellite whose ephemeris comes from elsewhere (its
// operator's own predictions, another program's): one "time azimuth elevation" line a row,
//
//   # comments and blank lines are skipped
//   2027-01-01T00:00:00Z  182.31  45.02
//   2027-01-01T00:10:00Z  182.35  45.11
//
// the time UTC in ISO 8601 form, rising from row to row; the compass azimuth [0, 360) and the
// elevation [-90, 90] in degrees. Between two rows the direction is interpolated linearly in
// time, the azimuth the short way round (so 359.9 to 0.1 passes through north); outside the
// table's first and last times there is none: the table says nothing there.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "host/core/result.h"
#include "pointing/site_model.h"

namespace pointing {

struct TimedPointing {
    double time = 0.0;  // Julian date, UTC
    Direction direction;
};

// A table longer than this is refused: a week at one row a second.
inline constexpr std::size_t max_pointing_rows = 7 * 86400;

class PointingTable {
  public:
    // The rows of the text; a fault names its line ("line 7: ..."). A table needs two rows.
    static host::Result<PointingTable> read(std::string_view text);

    double first_time() const { return rows_.front().time; }
    double last_time() const { return rows_.back().time; }
    std::size_t size() const { return rows_.size(); }

    // The direction at a time within the table's span; nothing before its first row or after
    // its last.
    std::optional<Direction> at(double julian_date) const;

  private:
    std::vector<TimedPointing> rows_;
};

}  // namespace pointing
