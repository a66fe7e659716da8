#pragma once
// The calculation: entries checked and converted, each satellite located in the site's sky,
// straight lines fitted between counts and angles, and the six numbers the installer keys into
// the controller. Both front ends (the screen and the plain line mode) run it through
// run_calibration, so that they accept the same entries and show the same results.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pointing/angles.h"
#include "pointing/mathfunc.h"
#include "pointing/site.h"

namespace dishcal {

// The geometry is the pointing library's, shared with the rotator daemon.
using pointing::convert_deg_min_to_deg;
using pointing::deg_to_rad;
using pointing::minute_divisor;
using pointing::pi;
using pointing::PointingGeometry;
using pointing::rad_to_deg;
using pointing::two_pi;

inline constexpr double lat_limit = 90.0;
inline constexpr double lon_limit = 180.0;
inline constexpr std::int32_t count_min = 40;
inline constexpr std::int32_t count_max = 65000;
inline constexpr double tenths_factor = 10.0;
inline constexpr double gain_factor = 100.0;
inline constexpr double separation_threshold = 1e-06;
inline constexpr double rounding_threshold = 0.5;
inline constexpr std::int32_t offset_limit = 32767;
inline constexpr std::int32_t offset_wrap = 65536;

inline constexpr std::size_t max_entry_chars = 999;

// Exit statuses.
inline constexpr int exit_ok = 0;
inline constexpr int exit_calc_error = 1;   // Error 1 or Error 2
inline constexpr int exit_usage = 2;        // arguments the program does not take
inline constexpr int exit_input_ended = 2;  // the input ended before every entry was made

// An entry's number: the first character is a digit, a sign or a point, and the decimal number
// at the start is taken, whatever follows it ("12abc" is 12). Nothing else reads as a number:
// an empty line, a lone sign or point, "nan", "inf", a value too large for a double, and a
// number followed by a comma and a digit ("38,30": a decimal comma, not 38).
std::optional<double> parse_double_entry(std::string_view line);
// The same for a count: a digit or a sign first, a decimal integer at the start ("12.5" is
// 12), refused when it does not fit in 32 bits or when a comma and a digit follow ("41,000").
std::optional<std::int32_t> parse_long_entry(std::string_view line);
// The number that starts the line is followed by a comma and a digit.
bool comma_decimal(std::string_view line);

// The forms in which values and results are shown ("%7.2f" and "%7ld"), the same in every
// locale.
std::string format_double_value(double v);
std::string format_long_value(std::int32_t v);
// The value in the form of format_double_value without the blanks before it, for a sentence.
std::string trimmed_value(double v);

// Nearest 32-bit integer, halves away from zero; beyond the 32-bit range the nearest end of it.
std::int32_t long_fix(double d);
// An offset as the controller takes it: a 16-bit form of a signed value, 0 to 65535, with
// 65535 also standing for an offset out of range.
std::int32_t shown_offset(double offset);

struct Calibration {
    PointingGeometry geo;
    // Each satellite must stand above the site's horizon: the sightings go to a site file, and
    // one that cannot have been seen would point the daemon on a nonsense line.
    bool visible_only = false;

    double ant_lat_deg = 0.0, ant_lon_deg = 0.0;
    double double_val = 0.0;  // a satellite longitude as entered
    // The entries as made (the site in degrees.minutes), for the site file.
    double ant_lat_entry = 0.0, ant_lon_entry = 0.0;
    double sat1_lon_entry = 0.0, sat2_lon_entry = 0.0;

    std::int32_t azim1_cnt = 0, elev1_cnt = 0, azim2_cnt = 0, elev2_cnt = 0;
    double azim1_rad = 0.0, elev1_rad = 0.0, azim2_rad = 0.0, elev2_rad = 0.0;  // (-pi, pi]
    double azim1_deg = 0.0, elev1_deg = 0.0, azim2_deg = 0.0, elev2_deg = 0.0;  // tenths

    double azim_scale = 0.0, azim_offset = 0.0, elev_scale = 0.0, elev_offset = 0.0;
    double azim_constant = 0.0, elev_constant = 0.0;
    std::int32_t long_offset = 0;

    // Azimuth and elevation of the satellite at geo.sat_lon, seen from the site whose vectors
    // are in geo: in radians folded into (-pi, pi], and in tenths of a degree.
    void locate_satellite(double& azim_rad, double& elev_rad, double& azim_deg, double& elev_deg);
    // Gains, offsets and constants from the two sightings. Returns 0, or the error number: 1
    // when the azimuths are too close together, 2 when the elevations are.
    int compute_results();
    // The six numbers as shown, in the order of the result rows: az gain, az offset, el gain,
    // el offset, azim constant, elev constant.
    std::array<std::int32_t, 6> shown_results();
    // The site and the two sightings, as the site file holds them.
    pointing::SiteValues site_values() const;
};

// What a front end does for the calculation. Rows are rows of the data area.
class CalibrationFront {
  public:
    virtual ~CalibrationFront() = default;
    // One entry that reads as a number, for the field at (col, row) with msg_str as its help.
    // Empty when the input has ended (the line mode's input can; the keyboard never does).
    virtual std::optional<double> double_input(int col, int row, std::string_view msg_str) = 0;
    virtual std::optional<std::int32_t> long_input(int col, int row, std::string_view msg_str) = 0;
    // The entry just read is out of range (or not a valid angle) and is asked for again.
    virtual void entry_refused(int /*row*/) {}
    // The entry just read is the field's value.
    virtual void entry_accepted(int /*row*/) {}
    // With visible_only: the satellite just entered on the longitude row stands below the
    // site's horizon, at that elevation in degrees. True asks for the longitude again; false
    // ends the calculation (exit_calc_error).
    virtual bool below_horizon(int row, double longitude, double elevation) = 0;
    // The calculation failed: error1_msg or error2_msg.
    virtual void show_error(std::string_view msg) = 0;
    // The six numbers (see shown_results) and the closing text.
    virtual void show_results(const std::array<std::int32_t, 6>& results) = 0;
};

// The whole sequence of entries and the calculation. Returns the exit status: exit_ok,
// exit_calc_error (also for a satellite below the horizon that the front does not ask for
// again), or exit_input_ended.
int run_calibration(Calibration& c, CalibrationFront& front);

}  // namespace dishcal
