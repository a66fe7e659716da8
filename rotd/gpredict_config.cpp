/*
 * Turns a site's azimuth and elevation ranges and its tolerance into the values gpredict's rotator
 * settings take, and writes them as one log line or as a whole .rot file. Both texts take their
 * limits from the same calculation, so the log and the file agree. The command-line entry loads
 * the station first and prints the file only when that succeeds.
 */
#include "rotd/gpredict_config.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "rotd/daemon.h"
#include "rotd/event_log.h"
#include "rotd/number_text.h"

namespace rotd {

GpredictLimits gpredict_limits(const pointing::SiteModel& site) {
    const pointing::AzimuthRange& az = site.azimuth_range();
    // Printed with two decimals: each limit is rounded inwards, so that a target gpredict
    // clamps to it is one the daemon takes.
    auto up = [](double v) { return std::ceil(v * 100 - 1e-6) / 100; };
    // The 1e-6 absorbs binary rounding: 0.29 * 100 comes out just below 29, and a bare floor would
    // print 0.28.
    auto down = [](double v) { return std::floor(v * 100 + 1e-6) / 100; };
    GpredictLimits g;
    // Only the west end moves: a range from 200 through north to 170 becomes -160 to 170.
    g.min_az = up(az.through_north() ? az.min - 360.0 : az.min);
    g.max_az = down(az.max);
    g.az_type = az.through_north() ? 1 : 0;
    g.min_el = up(site.elevation_range().min);
    g.max_el = down(site.elevation_range().max);
    // Twice the tolerance, to the nearest hundredth and at least 0.2: 0.15 gives 0.30, 0.05 gives
    // 0.20.
    g.threshold = std::max(0.2, std::round(site.tolerance_deg() * 200) / 100);
    return g;
}

std::string gpredict_limits_text(const pointing::SiteModel& site) {
    const GpredictLimits g = gpredict_limits(site);
    return "gpredict: MinAz=" + two_decimals(g.min_az) + " MaxAz=" + two_decimals(g.max_az) +
           " MinEl=" + two_decimals(g.min_el) + " MaxEl=" + two_decimals(g.max_el) +
           " AzType=" + std::to_string(g.az_type) + " Threshold=" + two_decimals(g.threshold);
}

std::string gpredict_rot_file(const pointing::SiteModel& site, const host::HostPort& listen) {
    const GpredictLimits g = gpredict_limits(site);
    const pointing::AzimuthRange& az = site.azimuth_range();
    std::string t;
    // Here the azimuths are the site's own, before the shift by 360.
    t += "# The dish reaches azimuth " + two_decimals(az.min) + " to " + two_decimals(az.max) +
         (az.through_north() ? " through north" : "") + ", elevation " +
         two_decimals(site.elevation_range().min) + " to " +
         two_decimals(site.elevation_range().max) + " (degrees).\n";
    t += "# Save as ~/.config/Gpredict/hwconf/mx8100.rot, or enter the same values in\n";
    t += "# Edit > Preferences > Interfaces > Rotators. Set the Threshold in Antenna Control\n";
    t += "# too (" + two_decimals(g.threshold) +
         "): gpredict's own default of 5 degrees leaves "
         "the dish up to\n";
    t += "# 5 degrees off the satellite.\n";
    if (g.az_type == 1) {
        t += "# The range runs through north: Azimuth type -180..+180 (AzType=1).\n";
        // A range that starts at 170 gives -190 here.
        if (g.min_az < -180.0)
            t += "# Its west end lies beyond -180: gpredict cannot send targets west of 180.\n";
    }
    t += "[Rotator]\n";
    t += "Host=" + listen.host + "\n";
    t += "Port=" + std::to_string(listen.port) + "\n";
    t += "MinAz=" + two_decimals(g.min_az) + "\n";
    t += "MaxAz=" + two_decimals(g.max_az) + "\n";
    t += "MinEl=" + two_decimals(g.min_el) + "\n";
    t += "MaxEl=" + two_decimals(g.max_el) + "\n";
    t += "AzType=" + std::to_string(g.az_type) + "\n";
    t += "Threshold=" + two_decimals(g.threshold) + "\n";
    return t;
}

int print_gpredict_config(const Options& options, std::ostream& out, std::ostream& err) {
    const host::Result<Station> station = load_station(options);
    if (!station) {
        // The reason goes to err alone, so out can be redirected straight into a .rot file.
        EventLog(err).line(station.reason());
        return exit_bad_file;
    }
    out << gpredict_rot_file(*station->site, options.listen);
    return 0;
}

}  // namespace rotd
