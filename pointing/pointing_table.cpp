/*
 * Reads a text table of timed directions and interpolates between its rows. Reading stops at the
 * first bad line and returns its number with the fault, so a table that read returns has at least
 * two rows in strictly rising time. The lookup relies on both: it finds the neighbouring rows by
 * binary search and divides by the time between them.
 */
#include "pointing/pointing_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "pointing/text_lines.h"
#include "pointing/utc_time.h"

namespace pointing {
namespace {

// The line's words, split at spaces and tabs; at most four are looked at.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    // A fourth word is enough to show that a line has too many columns, so the rest of a long line
    // is not split.
    while (out.size() < 4) {
        const std::size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string_view::npos) break;
        line.remove_prefix(start);
        const std::size_t end = std::min(line.find_first_of(" \t\r"), line.size());
        out.push_back(line.substr(0, end));
        line.remove_prefix(end);
    }
    return out;
}

}  // namespace

host::Result<PointingTable> PointingTable::read(std::string_view text) {
    using Out = host::Result<PointingTable>;
    PointingTable table;
    int line_number = 0;
    while (!text.empty()) {
        std::string_view line = next_line(text);
        ++line_number;
        const std::string where = "line " + std::to_string(line_number) + ": ";
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        // The check comes after the comment is cut off, so bytes behind a "#" are not looked at.
        if (!printable_text(line)) return Out::failure(where + "a byte that is not printable text");
        const std::vector<std::string_view> w = words(line);
        if (w.empty()) continue;
        if (w.size() != 3)
            return Out::failure(where + "not the three columns time azimuth elevation");
        const host::Result<double> t = parse_utc(w[0]);
        if (!t) return Out::failure(where + "the time is " + t.reason());
        const std::optional<double> az = plain_number(w[1]), el = plain_number(w[2]);
        if (!az) return Out::failure(where + "the azimuth is not a number");
        if (*az < 0.0 || *az >= 360.0) return Out::failure(where + "the azimuth is not 0 to 360");
        if (!el) return Out::failure(where + "the elevation is not a number");
        if (*el < -90.0 || *el > 90.0)
            return Out::failure(where + "the elevation is not -90 to 90");
        // Equal times are refused as well as falling ones: two rows at one time would make the
        // divisor in at() zero.
        if (!table.rows_.empty() && *t <= table.rows_.back().time)
            return Out::failure(where + "the time is not after the row before");
        // Tested before the row is added, so a table of exactly 604800 rows is accepted and the
        // next row is refused.
        if (table.rows_.size() == max_pointing_rows)
            return Out::failure(where + "more than " + std::to_string(max_pointing_rows) + " rows");
        table.rows_.push_back({*t, {*az, *el}});
    }
    // An empty table would also leave first_time and last_time without a row to read.
    if (table.rows_.size() < 2) return Out::failure("a table needs two rows at least");
    return table;
}

std::optional<Direction> PointingTable::at(double julian_date) const {
    // Written as a negation so that a NaN time, which fails both comparisons, gives no direction.
    if (!(julian_date >= first_time() && julian_date <= last_time())) return std::nullopt;
    const auto after =
        std::upper_bound(rows_.begin(), rows_.end(), julian_date,
                         [](double t, const TimedPointing& row) { return t < row.time; });
    // upper_bound looks for a row strictly later, so the last row's own time finds none and is
    // answered here.
    if (after == rows_.end()) return rows_.back().direction;
    const TimedPointing& a = *(after - 1);
    const TimedPointing& b = *after;
    const double f = (julian_date - a.time) / (b.time - a.time);
    double turn = b.direction.azimuth - a.direction.azimuth;
    // From 359.9 to 0.1 the difference of -359.8 becomes 0.2; three quarters of the way gives
    // 360.05, which wraps below to 0.05.
    if (turn > 180.0) turn -= 360.0;
    if (turn < -180.0) turn += 360.0;
    double az = a.direction.azimuth + f * turn;
    if (az < 0.0) az += 360.0;
    if (az >= 360.0) az -= 360.0;
    return Direction{az,
                     a.direction.elevation + f * (b.direction.elevation - a.direction.elevation)};
}

}  // namespace pointing
