/*
 * Turns a series of entries into the six numbers for the controller. run_calibration asks a front
 * end for each value, and the readers here repeat the question until it passes the range checks.
 * The site comes first, because each satellite's place in the sky is worked out from it.
 * Everything collects in one Calibration object: locate_satellite fills in the angles,
 * compute_results fits straight lines through counts and angles, and shown_results rounds them for
 * display. Input that ends early and a failed calculation both come back as an exit status.
 */
#include "dishcal/calibration.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "dishcal/texts.h"

namespace dishcal {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Counts the digits from i on, and gives 0 when i is at or past the end, so callers need no bounds
// check of their own.
std::size_t digits_from(std::string_view s, std::size_t i) {
    std::size_t n = 0;
    while (i + n < s.size() && is_digit(s[i + n])) ++n;
    return n;
}

// A comma and a digit right after the number: "38,30" written in a comma locale, which would
// read as 38 and give wrong results.
bool comma_decimal_at(std::string_view s, std::size_t i) {
    return i + 1 < s.size() && s[i] == ',' && is_digit(s[i + 1]);
}

// Where the decimal number that starts the line ends: sign, digits with an optional point,
// exponent. int_digits + frac_digits is 0 when there is no number.
struct NumberEnd {
    std::size_t end = 0;
    std::size_t int_digits = 0, frac_digits = 0;
};

// Gives an end even for text that is no number, so parse_double_entry looks at the digit counts
// first: "-.5" ends at 3 with one fraction digit, a lone "-" ends at 1 with none.
NumberEnd scan_number(std::string_view line) {
    NumberEnd n;
    std::size_t i = 0;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) ++i;
    n.int_digits = digits_from(line, i);
    i += n.int_digits;
    if (i < line.size() && line[i] == '.') {
        n.frac_digits = digits_from(line, i + 1);
        i += 1 + n.frac_digits;
    }
    if (n.int_digits + n.frac_digits > 0 && i < line.size() && (line[i] == 'e' || line[i] == 'E')) {
        // An exponent counts only with a digit in it: "12e+" ends at 2, "12e+3" at 5.
        std::size_t j = i + 1;
        if (j < line.size() && (line[j] == '+' || line[j] == '-')) ++j;
        const std::size_t exp_digits = digits_from(line, j);
        if (exp_digits > 0) i = j + exp_digits;
    }
    n.end = i;
    return n;
}

// Where the integer that starts the line ends, sign included.
std::size_t integer_end(std::string_view line) {
    const std::size_t sign = !line.empty() && (line[0] == '+' || line[0] == '-') ? 1 : 0;
    return sign + digits_from(line, sign);
}

}  // namespace

bool comma_decimal(std::string_view line) {
    return comma_decimal_at(line, scan_number(line).end) ||
           comma_decimal_at(line, integer_end(line));
}

std::optional<double> parse_double_entry(std::string_view line) {
    // Keeps out words such as "inf", which from_chars would read. "-inf" passes here and fails
    // below for want of digits.
    if (line.empty() || std::string_view("1234567890+-.").find(line[0]) == std::string_view::npos)
        return std::nullopt;
    // The longest decimal number at the start: sign, digits with an optional point, exponent.
    const bool negative = line[0] == '-';
    const std::size_t mantissa_start = (line[0] == '+' || line[0] == '-') ? 1 : 0;
    const NumberEnd n = scan_number(line);
    if (n.int_digits + n.frac_digits == 0) return std::nullopt;
    const std::size_t i = n.end;
    if (comma_decimal_at(line, i)) return std::nullopt;
    // from_chars reads the same numbers as strtod, in every locale.
    double v = 0.0;
    // from_chars takes no leading plus, so either sign is skipped here and a minus is put back at
    // the return.
    const char* first = line.data() + mantissa_start;
    const auto [end, ec] = std::from_chars(first, line.data() + i, v);
    // A value such as 1e999 is reported as out of range, and the number must reach exactly to the
    // scanned end.
    if (ec != std::errc() || end != line.data() + i || !std::isfinite(v)) return std::nullopt;
    return negative ? -v : v;
}

std::optional<std::int32_t> parse_long_entry(std::string_view line) {
    if (line.empty() || std::string_view("1234567890+-").find(line[0]) == std::string_view::npos)
        return std::nullopt;
    const bool negative = line[0] == '-';
    const std::size_t i = (line[0] == '+' || line[0] == '-') ? 1 : 0;
    const std::size_t n = integer_end(line) - i;
    if (n == 0 || comma_decimal_at(line, i + n)) return std::nullopt;
    std::uint64_t magnitude = 0;
    const char* first = line.data() + i;
    const auto [end, ec] = std::from_chars(first, first + n, magnitude);
    if (ec != std::errc() || end != first + n) return std::nullopt;
    // A count that does not fit in 32 bits would wrap round to some other count: refuse it.
    constexpr std::uint64_t max = std::numeric_limits<std::int32_t>::max();
    // The negative side reaches one further: -2147483648 passes, 2147483648 does not. The sign is
    // therefore applied in 64 bits, before narrowing.
    if (magnitude > max + (negative ? 1 : 0)) return std::nullopt;
    const auto m = static_cast<std::int64_t>(magnitude);
    return static_cast<std::int32_t>(negative ? -m : m);
}

std::string format_double_value(double v) {
    // The largest double has 309 digits before the point; with a sign, the point and two decimals
    // that makes 313 characters.
    char buf[400];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    std::string s = ec == std::errc() ? std::string(buf, end) : std::string("?");
    // 38.3 becomes "38.30" with two blanks before it; text longer than seven characters is kept
    // whole.
    if (s.size() < 7) s.insert(0, 7 - s.size(), ' ');
    return s;
}

std::string format_long_value(std::int32_t v) {
    std::string s = std::to_string(v);
    if (s.size() < 7) s.insert(0, 7 - s.size(), ' ');
    return s;
}

std::string trimmed_value(double v) {
    const std::string s = format_double_value(v);
    return s.substr(std::min(s.find_first_not_of(' '), s.size()));
}

std::int32_t long_fix(double d) {
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    if (std::isnan(d)) return 0;
    // The conversion of a value beyond the range is undefined: take the nearest end instead.
    if (d <= lowest) return std::numeric_limits<std::int32_t>::min();
    if (d >= highest) return std::numeric_limits<std::int32_t>::max();
    auto l = static_cast<std::int32_t>(d);  // truncates towards zero
    // 2.5 truncates to 2 and moves on to 3, and -2.5 ends at -3. The step cannot overflow, because
    // values at the ends of the range have already returned.
    if (std::fabs(d - l) >= rounding_threshold) l += d < 0.0 ? -1 : 1;
    return l;
}

// 120 stays 120, -120 becomes 65416, and 40000 is replaced by -1 and so becomes 65535.
std::int32_t shown_offset(double offset) {
    std::int32_t l = long_fix(offset);
    if (l >= offset_limit || l <= -offset_limit) l = -1;
    if (l < 0) l += offset_wrap;
    return l;
}

// geo.sat_lon and the site's vectors must be set before the call. Despite their names, azim_deg
// and elev_deg receive tenths: 45.5 degrees is 455.
void Calibration::locate_satellite(double& azim_rad, double& elev_rad, double& azim_deg,
                                   double& elev_deg) {
    pointing::locate_satellite(geo, azim_rad, elev_rad);
    azim_deg = rad_to_deg(azim_rad) * tenths_factor;
    elev_deg = rad_to_deg(elev_rad) * tenths_factor;
}

int Calibration::compute_results() {
    // Equal azimuths leave no line to fit and would divide by zero. No result has been stored yet
    // at this point.
    if (std::fabs(azim1_deg - azim2_deg) < separation_threshold) return 1;
    // The count at zero azimuth on the straight line through both satellites.
    azim_offset = (azim2_cnt * azim1_deg - azim1_cnt * azim2_deg) / (azim1_deg - azim2_deg);
    // Counts of 30000 at 1000 tenths and 25000 at 500 give offset 20000 and gain 10000 * 100 /
    // 1000 = 1000. Either satellite gives the same gain, so the second serves when the first
    // stands too near zero to divide by.
    azim_scale = std::fabs(azim1_deg) > separation_threshold
                     ? std::fabs((azim1_cnt - azim_offset) * gain_factor / azim1_deg)
                     : std::fabs((azim2_cnt - azim_offset) * gain_factor / azim2_deg);

    // Returning 2 leaves the new azimuth offset and gain stored, but the elevation results and
    // both constants untouched.
    if (std::fabs(elev1_deg - elev2_deg) < separation_threshold) return 2;
    // The elevation offset counts the other way round: minus the count at zero elevation.
    elev_offset = (elev1_cnt * elev2_deg - elev2_cnt * elev1_deg) / (elev1_deg - elev2_deg);
    // Adding the offset takes away the count at zero: 14000 at 400 tenths and 13000 at 300 give
    // offset -10000 and gain 4000 * 100 / 400 = 1000. The sign is kept, so counts that fall as
    // elevation rises give a negative gain.
    elev_scale = std::fabs(elev1_deg) > separation_threshold
                     ? (elev1_cnt + elev_offset) * gain_factor / elev1_deg
                     : (elev2_cnt + elev_offset) * gain_factor / elev2_deg;

    // Counts per radian.
    const auto azim_diff = static_cast<std::int64_t>(azim1_cnt) - azim2_cnt;
    const auto elev_diff = static_cast<std::int64_t>(elev1_cnt) - elev2_cnt;
    // The angles differ, as the checks above found in tenths, so neither divisor is zero. 5000
    // counts over 50 degrees (0.8727 radians) give about 5730.
    azim_constant = std::fabs(static_cast<double>(azim_diff) / (azim1_rad - azim2_rad));
    elev_constant = static_cast<double>(elev_diff) / (elev1_rad - elev2_rad);
    return 0;
}

std::array<std::int32_t, 6> Calibration::shown_results() {
    std::array<std::int32_t, 6> r{};
    r[0] = long_fix(azim_scale);
    // long_offset is overwritten by the second offset below, so after the call it holds the
    // elevation's.
    long_offset = shown_offset(azim_offset);
    r[1] = long_offset;
    r[2] = long_fix(elev_scale);
    long_offset = shown_offset(elev_offset);
    r[3] = long_offset;
    r[4] = long_fix(azim_constant);
    r[5] = long_fix(elev_constant);
    return r;
}

// The site goes out in degrees.minutes as entered, not converted; run_program adds the satellites'
// names.
pointing::SiteValues Calibration::site_values() const {
    pointing::SiteValues v;
    v.latitude = ant_lat_entry;
    v.longitude = ant_lon_entry;
    v.sightings[0] = {sat1_lon_entry, azim1_cnt, elev1_cnt};
    v.sightings[1] = {sat2_lon_entry, azim2_cnt, elev2_cnt};
    return v;
}

namespace {

// An angle of the site, entered as degrees.minutes, until it converts and lies within limit.
bool read_site_angle(CalibrationFront& front, int row, std::string_view msg, double limit,
                     double& deg, double& entry) {
    for (;;) {
        const auto v = front.double_input(value_col, row, msg);
        if (!v) return false;
        // Both take the raw entry, then the conversion works on deg alone: 38.30 is 38.5 degrees,
        // while entry stays 38.30. A refused value remains in both until the next one, so they
        // count only when this returns true.
        deg = entry = *v;
        if (convert_deg_min_to_deg(deg) == 0 && std::fabs(deg) <= limit) break;
        front.entry_refused(row);
    }
    front.entry_accepted(row);
    return true;
}

// False means only that the input ended; a count outside 40 to 65000 is refused and asked for
// again.
bool read_count(CalibrationFront& front, int row, std::string_view msg, std::int32_t& count) {
    for (;;) {
        const auto v = front.long_input(value_col, row, msg);
        if (!v) return false;
        count = *v;
        if (count >= count_min && count <= count_max) break;
        front.entry_refused(row);
    }
    front.entry_accepted(row);
    return true;
}

// The two failures are kept apart because they lead to different exit statuses.
enum class Read { done, ended, below_horizon };

// A satellite's longitude (decimal degrees) and its two counts, from the longitude's row on.
Read read_sighting(CalibrationFront& front, Calibration& c, int lon_row, double& lon_entry,
                   std::int32_t& azim_cnt, std::int32_t& elev_cnt) {
    for (;;) {
        const auto v = front.double_input(value_col, lon_row, sat_lon_msg);
        if (!v) return Read::ended;
        c.double_val = *v;
        if (std::fabs(c.double_val) > lon_limit) {
            front.entry_refused(lon_row);
            continue;
        }
        const double elevation =
            pointing::sky_angles(c.ant_lat_deg, c.ant_lon_deg, c.double_val).elevation;
        if (!c.visible_only || elevation >= 0.0) break;
        // The front decides here: true goes round the loop for another longitude, without a call
        // to entry_refused.
        if (!front.below_horizon(lon_row, c.double_val, elevation)) return Read::below_horizon;
    }
    front.entry_accepted(lon_row);
    lon_entry = c.double_val;
    // Set only once the longitude is accepted; the next locate_satellite call reads it from geo.
    c.geo.sat_lon = deg_to_rad(c.double_val);
    // The azimuth count is asked for first, and if the input ends there the elevation count is not
    // asked for.
    return read_count(front, lon_row + 1, sat_azim_msg, azim_cnt) &&
                   read_count(front, lon_row + 2, sat_elev_msg, elev_cnt)
               ? Read::done
               : Read::ended;
}

}  // namespace

int run_calibration(Calibration& c, CalibrationFront& front) {
    if (!read_site_angle(front, row_ant_lat, ant_lat_msg, lat_limit, c.ant_lat_deg,
                         c.ant_lat_entry))
        return exit_input_ended;
    c.geo.ant_lat = deg_to_rad(c.ant_lat_deg);
    if (!read_site_angle(front, row_ant_lon, ant_lon_msg, lon_limit, c.ant_lon_deg,
                         c.ant_lon_entry))
        return exit_input_ended;
    c.geo.ant_lon = deg_to_rad(c.ant_lon_deg);

    // Called only for a reading that is not done, so whatever is not ended is a satellite below
    // the horizon.
    auto status = [](Read r) { return r == Read::ended ? exit_input_ended : exit_calc_error; };
    if (const Read r =
            read_sighting(front, c, row_sat1_lon, c.sat1_lon_entry, c.azim1_cnt, c.elev1_cnt);
        r != Read::done)
        return status(r);
    // Needs the latitude and longitude in radians stored above, and must come before the first
    // locate_satellite.
    c.geo.get_antenna_vectors();
    c.locate_satellite(c.azim1_rad, c.elev1_rad, c.azim1_deg, c.elev1_deg);

    // The site's vectors stay as they are for the second satellite.
    if (const Read r =
            read_sighting(front, c, row_sat2_lon, c.sat2_lon_entry, c.azim2_cnt, c.elev2_cnt);
        r != Read::done)
        return status(r);
    c.locate_satellite(c.azim2_rad, c.elev2_rad, c.azim2_deg, c.elev2_deg);

    switch (c.compute_results()) {
        case 1:
            front.show_error(error1_msg);
            return exit_calc_error;
        case 2:
            front.show_error(error2_msg);
            return exit_calc_error;
        default:
            front.show_results(c.shown_results());
            return exit_ok;
    }
}

}  // namespace dishcal
