#pragma once
// What gpredict needs to know of the dish: its limits as gpredict's rotator file (.rot) holds
// them. Limits of 0 to 360 and 0 to 90 in gpredict make it send targets the dish cannot
// reach, and it gives up after a few refusals; with the dish's own it clamps its targets and
// tracks.
#include <iosfwd>
#include <string>

#include "host/net/tcp_listener.h"
#include "pointing/site_model.h"
#include "rotd/options.h"

namespace rotd {

// The limits as gpredict's Antenna Control takes them. A range through north is given in
// gpredict's -180..+180 azimuth type (type 1), its west end below 0.
struct GpredictLimits {
    double min_az = 0.0, max_az = 360.0;
    double min_el = 0.0, max_el = 90.0;
    int az_type = 0;  // 0: 0..360, 1: -180..+180
    // The threshold to set: gpredict sends a new target only when the dish is further off
    // than it, and leads the satellite by up to it; below the site's tolerance it would ask for
    // moves the daemon does not make.
    double threshold = 0.2;
};
GpredictLimits gpredict_limits(const pointing::SiteModel& site);

// One line for the log: "gpredict: MinAz=... MaxAz=... MinEl=... MaxEl=... AzType=...".
std::string gpredict_limits_text(const pointing::SiteModel& site);

// The whole text of a .rot file for the daemon at `listen`, with comments saying where it goes.
std::string gpredict_rot_file(const pointing::SiteModel& site, const host::HostPort& listen);

// --print-gpredict-config: reads the station's files and prints the file; the exit status.
int print_gpredict_config(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace rotd
