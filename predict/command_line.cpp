/*
 * Reads the program's arguments into Options with the host's CommandLine, which is built on CLI11.
 * The options are registered first, then a final check for the two required arguments, and parse
 * comes last because it uses both.
 */
#include "predict/command_line.h"

#include "host/core/command_line.h"

namespace predict {
namespace {

// The limits and defaults are written here as plain text, so a change to a limit in
// handle_command_line must be made here as well.
constexpr std::string_view help_text =
    "Usage: mx8kpredict --site SITE FILE [--sat NAME] [--from TIME] [--hours N] [--step S]\n"
    "                   [--refraction]\n"
    "       mx8kpredict --help | --version\n"
    "\n"
    "Prints where a satellite stands in the sky of the dish's site, one line a step: the\n"
    "UTC time, the compass azimuth and the elevation in degrees, the range in km, and\n"
    "whether the dish reaches that direction within the site file's limits (yes or no).\n"
    "Lines starting with # say what is printed. For a geostationary satellite (a period\n"
    "near one sidereal day) a last line gives the box its direction stays in over the time\n"
    "asked: the spans of azimuth and elevation that a satellite in inclined orbit sweeps.\n"
    "\n"
    "FILE, told by its content, holds one of:\n"
    "  two-line element sets  each with or without a name line; --sat picks one by name\n"
    "                         when there are several (SGP4, and SDP4 beyond 225 minutes)\n"
    "  Intelsat's 11-parameter ephemeris  lines \"NAME value\": epoch (UTC), LM0 LM1 LM2\n"
    "                         LONC LONC1 LONS LONS1 LATC LATC1 LATS LATS1, satellite (optional)\n"
    "  a pointing table       lines \"TIME AZIMUTH ELEVATION\", rising times; nothing is\n"
    "                         printed for a time outside it but \"-\"\n"
    "\n"
    "  --site SITE   the site file (dishcal --site writes one; mx8krotd reads it)\n"
    "  --sat NAME    the element set of that name (case not counted)\n"
    "  --from TIME   the first time, UTC, as 2027-01-31T18:00:00Z (default: now)\n"
    "  --hours N     how long, 1 to 8784 hours (default 24)\n"
    "  --step S      seconds between lines, 1 to 86400 (default 60)\n"
    "  --refraction  raise the elevation by the atmosphere's refraction (off by default)\n"
    "\n"
    "Exit status: 0 the lines were printed; 1 the site file or FILE could not be read or\n"
    "is not valid, no set is called NAME, or the orbit model stopped (the lines before are\n"
    "printed); 2 a wrong argument; 3 standard output could not be written.\n";

}  // namespace

std::optional<int> handle_command_line(std::span<const std::string_view> args, std::ostream& out,
                                       std::ostream& err, Options& options) {
    host::CommandLine line("mx8kpredict", std::string(help_text));
    // The option is kept so that the final check can ask whether it was given.
    const CLI::Option* site = line.text("--site", options.site);
    line.text("--sat", options.sat);
    // The time is taken as plain text; its form is not checked here.
    line.text("--from", options.from);
    // The limits are part of the registration, but no default is: the 24 hours and 60 seconds that
    // the help promises have to come from Options.
    line.number("--hours", options.hours, 1, 8784);
    line.number("--step", options.step, 1, 86400);
    line.flag("--refraction", options.refraction);
    // A name without dashes makes this a positional argument in CLI11.
    line.app().add_option("file", options.file);
    // Runs once the arguments have been read. It captures by reference, which holds because parse
    // is called before these locals go out of scope.
    line.app().final_callback([&] {
        // A call for help or the version needs neither a site nor a FILE, so the checks are
        // skipped. get_option throws for a name it does not know, so both options must be
        // registered by then.
        for (const char* alone : {"--help", "--version"})
            if (line.app().get_option(alone)->count() != 0) return;
        if (site->count() == 0) throw CLI::ValidationError("--site SITE is needed");
        // An empty FILE argument counts as missing.
        if (options.file.empty()) throw CLI::ValidationError("the orbit's FILE is needed");
    });
    return line.parse(args, out, err);
}

}  // namespace predict
