#pragma once
// The site file: plain "key = value" lines, "#" to the end of a line a comment, blank lines
// skipped; a UTF-8 byte order mark at the start is skipped, and a line may end in LF, CR LF or
// CR. dishcal writes it after a calculation; an operator may write or edit one by hand.
//
//   latitude, longitude                   the site, degrees.minutes as entered
//   sat1_longitude, sat2_longitude        the two satellites, decimal degrees
//   sat1_azimuth_count, sat1_elevation_count, sat2_azimuth_count, sat2_elevation_count
//   park_azimuth, park_elevation          optional, compass degrees and degrees
//   tolerance                             optional, degrees (0.1 when not set)
//   azimuth_min, azimuth_max              optional, compass degrees
//   elevation_min, elevation_max          optional, degrees
//   satellite = NAME, LONGITUDE           optional, any number: a satellite of the site's sky,
//                                         its longitude as 19.2E, 30W or signed degrees east
//   beam_width                            optional, degrees
#include <optional>
#include <string>
#include <string_view>

#include "pointing/site.h"

namespace pointing {

struct SiteFileError {
    int line = 0;  // 0: the file as a whole (a key missing)
    std::string reason;
    explicit operator bool() const { return !reason.empty(); }
};

// The values of a site file's text; empty, with the first fault, when a line is wrong, a key is
// missing or a satellite stands below the site's horizon. The reasons repeat no byte of the
// file except an unknown key, quoted as host::quoted writes it.
std::optional<SiteValues> parse_site_file(std::string_view text, SiteFileError& error);

// The text of a site file holding the values, with comments: the heading, where each
// satellite stands, and the optional keys left unset.
std::string format_site_file(const SiteValues& values, std::string_view heading);

// An orbital longitude as an operator writes one: "19.2E", "30W", "-30" or "19.2" (degrees
// east), within 180 degrees; nothing when it is not one.
std::optional<double> parse_orbital_longitude(std::string_view text);

}  // namespace pointing
