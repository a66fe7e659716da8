/*
 * Declares the options and hands the arguments to the host library's parser, which fills Options
 * or answers the command line itself. Satellite names are checked on the way in, so that one which
 * would break a line of the site file is turned down before any entry is asked for. A name given
 * without --site is not an error here, and run_program then leaves it unused.
 */
#include "dishcal/command_line.h"

#include <string>

#include "host/core/command_line.h"

namespace dishcal {
namespace {

// The limits and exit statuses in this text are written out by hand, so a change to
// satellite_name_fault or to the exit constants needs the same change here. The doubled
// backslashes make the printf example show \n instead of breaking the line.
constexpr std::string_view help_text =
    "Usage: dishcal [--site FILE [--sat1-name NAME] [--sat2-name NAME]]\n"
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
    "  --sat1-name NAME, --sat2-name NAME\n"
    "               the names of the two satellites, for the site file's satellite lines\n"
    "               (the daemon's web page shows them in the sky): 1 to 40 printable\n"
    "               characters, no comma or \"#\" (default \"satellite 1\", \"satellite 2\")\n"
    "\n"
    "Exit status: 0 the results were shown (and the site file written); 1 the two\n"
    "satellites are too close together (Error 1 or Error 2), or with --site a satellite below\n"
    "the horizon or sightings the daemon would refuse; 2 a wrong argument, or the input\n"
    "ended before every entry; 3 the site file, or standard output, could not be written.\n";

// A name the site file's "satellite = NAME, LONGITUDE" line can hold; the reason when not.
std::string satellite_name_fault(const std::string& name) {
    // size() counts bytes, so in UTF-8 a name of accented letters, two bytes each, is full at 20
    // letters.
    if (name.empty() || name.size() > 40) return "a satellite's name has 1 to 40 characters";
    for (const char ch : name) {
        // Where char is signed, a byte such as 0xC3 is negative and would be taken for a control
        // character without this cast.
        const auto u = static_cast<unsigned char>(ch);
        if (u < 0x20 || u == 0x7f) return "a satellite's name is printable text";
        // A comma would end the name early, since the longitude follows one on the same line.
        if (ch == ',' || ch == '#') return "a satellite's name has no comma or \"#\"";
    }
    // front() and back() need a name that is not empty, which the first check ensures.
    if (name.front() == ' ' || name.back() == ' ')
        return "a satellite's name neither starts nor ends with a space";
    // An empty reason means the name is accepted.
    return {};
}

}  // namespace

std::optional<int> handle_command_line(std::span<const std::string_view> args, std::ostream& out,
                                       std::ostream& err, Options& options) {
    host::CommandLine line("dishcal", std::string(help_text));
    line.text("--site", options.site);
    line.text("--sat1-name", options.sat1_name)->check(satellite_name_fault);
    line.text("--sat2-name", options.sat2_name)->check(satellite_name_fault);
    return line.parse(args, out, err);
}

}  // namespace dishcal
