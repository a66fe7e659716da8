/*
 * Parses the arguments, runs one of the two front ends into a shared Calibration, and then writes
 * the site file if one was named. The file comes last and only after a successful calculation, so
 * a failure there changes the exit status although the results have already been shown.
 */
#include "dishcal/program.h"

#include <ostream>

#include "dishcal/command_line.h"
#include "dishcal/line_front.h"
#include "host/core/quoted.h"
#include "host/core/version.h"
#include "pointing/site_file.h"
#include "pointing/site_model.h"

namespace dishcal {

int run_program(std::span<const std::string_view> args, const ProgramIo& io) {
    Options options;
    if (auto status = handle_command_line(args, io.out, io.err, options)) return *status;
    Calibration c;
    // Must be set before the front end runs, because the horizon is checked as each longitude is
    // entered.
    c.visible_only = !options.site.empty();
    const int status =
        io.input_is_terminal ? io.run_screen(c) : run_line_calculator(io.in, io.out, io.err, c);
    if (status != exit_ok || options.site.empty()) return status;
    // Sightings the daemon would refuse are not written: equal counts on an axis, say.
    if (const auto model = pointing::SiteModel::build(c.site_values()); !model) {
        io.out.flush();
        io.err << "dishcal: no site file written: " << model.reason() << "\n";
        return exit_calc_error;
    }
    pointing::SiteValues values = c.site_values();
    // Each name goes with its longitude in the order of entry.
    values.satellites = {{options.sat1_name, c.sat1_lon_entry},
                         {options.sat2_name, c.sat2_lon_entry}};
    const std::string text = pointing::format_site_file(
        values, std::string("MX8100 site calibration, written by dishcal ") + host::version + ".");
    if (const host::Result<void> written = io.write_file(options.site, text); !written) {
        io.out.flush();
        io.err << "dishcal: cannot write the site file " << host::quoted(options.site) << ": "
               << written.reason() << "\n";
        return exit_unwritten;
    }
    return status;
}

}  // namespace dishcal
