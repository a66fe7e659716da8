#include "dishcal/command_line.h"

#include <string>

#include "host/core/command_line.h"

namespace dishcal {
namespace {

constexpr std::string_view help_text =
    "Usage: dishcal [--site FILE]\n"
    "       dishcal --help | --version\n"
    "\n"
    "The MX8100 antenna calibration calculator. It asks for the antenna site's latitude and\n"
    "longitude (degrees.minutes) and, for two geostationary satellites, the longitude\n"
    "(degrees.tenths) and the azimuth and elevation counts the controller showed on each, and\n"
    "works out the six numbers to key into the controller in its configuration mode: the\n"
    "azimuth and elevation display gains and display offsets, and the azimuth and elevation\n"
    "constants.\n"
    "\n"
    "When standard input is not a terminal, the eight entries are read one a line in that\n"
    "order, a line that is not a valid entry is skipped, and the values and results are\n"
    "written to standard output as plain lines:\n"
    "\n"
    "  printf '38.30\\n-95.15\\n-101.0\\n23000\\n31000\\n-125.0\\n41000\\n27000\\n' | dishcal\n"
    "\n"
    "  --site FILE  after a calculation, write the site and the two sightings to FILE for\n"
    "               mx8krotd(1), the rotator daemon (key = value lines; see its manual);\n"
    "               a satellite below the site's horizon is then asked for again on the\n"
    "               screen, and ends a calculation through a pipe\n"
    "\n"
    "Exit status: 0 the results were shown (and the site file written); 1 the two\n"
    "satellites are too close together (Error 1 or Error 2), or with --site a satellite below\n"
    "the horizon or sightings the daemon would refuse; 2 a wrong argument, or the input\n"
    "ended before every entry; 3 the site file, or standard output, could not be written.\n";

}  // namespace

std::optional<int> handle_command_line(std::span<const std::string_view> args, std::ostream& out,
                                       std::ostream& err, Options& options) {
    host::CommandLine line("dishcal", std::string(help_text));
    line.text("--site", options.site);
    return line.parse(args, out, err);
}

}  // namespace dishcal
