/*
 * Runs one prediction from the command line to the last printed row. run_program settles the
 * options and the start time, loads the site and then the orbit, and walks through the time steps,
 * asking OrbitSource for a direction and the site model for the axis counts that reach it. Rows go
 * to io.out and complaints to io.err, and the first failure ends the run with its exit status. Box
 * gathers the printed directions along the way, and its summary closes the output of a
 * geostationary satellite.
 */
#include "predict/program.h"

#include <cmath>
#include <cstdio>
#include <ostream>

#include "host/core/quoted.h"
#include "host/core/regular_file.h"
#include "pointing/refraction.h"
#include "pointing/site_file.h"
#include "pointing/site_model.h"
#include "pointing/utc_time.h"
#include "predict/command_line.h"
#include "predict/orbit_source.h"

namespace predict {
namespace {

std::string fixed(double v, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// The site's model, or empty with the fault told as "SITE:LINE: reason".
std::optional<pointing::SiteModel> load_site(const std::string& path, const ProgramIo& io) {
    const host::Result<std::string> text = io.read_file(path);
    if (!text) {
        io.err << "mx8kpredict: cannot read the site file " << host::quoted(path) << ": "
               << text.reason() << "\n";
        return std::nullopt;
    }
    pointing::SiteFileError error;
    const auto values = pointing::parse_site_file(*text, error);
    if (!values) {
        // A line number of 0 stands for a fault without a line, and the number is then left out of
        // the message.
        io.err << "mx8kpredict: " << host::quoted(path) << ":"
               << (error.line ? std::to_string(error.line) + ":" : "") << " " << error.reason
               << "\n";
        return std::nullopt;
    }
    auto model = pointing::SiteModel::build(*values);
    if (!model) {
        io.err << "mx8kpredict: " << host::quoted(path) << ": " << model.reason() << "\n";
        return std::nullopt;
    }
    return *std::move(model);
}

// The spans a direction keeps over the run; the azimuth counted on from the first one, so
// that a box across north is one span.
class Box {
  public:
    // Offsets from the first azimuth are folded into -180 to 180. With 359.9 first and 0.1 next,
    // the difference of -359.8 becomes 0.2, so the box is 0.2 degrees wide and not 359.8. One turn
    // is enough as long as azimuths lie within 0 to 360.
    void add(const pointing::LookAngles& a) {
        if (count_ == 0) first_az_ = a.azimuth;
        double off = a.azimuth - first_az_;
        if (off > 180.0) off -= 360.0;
        if (off < -180.0) off += 360.0;
        if (count_ == 0 || off < az_lo_) az_lo_ = off;
        if (count_ == 0 || off > az_hi_) az_hi_ = off;
        if (count_ == 0 || a.elevation < el_lo_) el_lo_ = a.elevation;
        if (count_ == 0 || a.elevation > el_hi_) el_hi_ = a.elevation;
        ++count_;
    }
    std::string text() const {
        // Brings a limit back to 0 to 360: 359.9 + 0.2 gives 0.1, and 0.1 - 0.2 gives 359.9. The
        // 360 is added first because fmod keeps the sign of a negative argument.
        const auto compass = [](double az) { return std::fmod(az + 360.0, 360.0); };
        return "# box: azimuth " + fixed(compass(first_az_ + az_lo_), 3) + " to " +
               fixed(compass(first_az_ + az_hi_), 3) + " (" + fixed(az_hi_ - az_lo_, 3) +
               " degrees), elevation " + fixed(el_lo_, 3) + " to " + fixed(el_hi_, 3) + " (" +
               fixed(el_hi_ - el_lo_, 3) + " degrees)\n";
    }
    bool empty() const { return count_ == 0; }

  private:
    long count_ = 0;
    double first_az_ = 0.0, az_lo_ = 0.0, az_hi_ = 0.0, el_lo_ = 0.0, el_hi_ = 0.0;
};

const char* kind_text(OrbitKind k) {
    switch (k) {
        case OrbitKind::elements:
            return "two-line elements";
        case OrbitKind::eleven_parameters:
            return "11-parameter ephemeris";
        case OrbitKind::pointing_table:
            return "pointing table";
    }
    return "";
}

}  // namespace

host::Result<std::string> read_input_file(const std::string& path) {
    std::string text;
    if (const host::FileError e = host::read_regular_file(path, max_file_bytes, text))
        return host::Result<std::string>::failure(e.reason());
    return text;
}

int run_program(std::span<const std::string_view> args, const ProgramIo& io) {
    Options o;
    if (auto status = handle_command_line(args, io.out, io.err, o)) return *status;
    // A Julian date times 1440 counts minutes, and its half-day offset is a whole 720 of them, so
    // the floor falls on a full UTC minute.
    double from = std::floor(io.now * 1440.0) / 1440.0;  // the minute begun
    if (!o.from.empty()) {
        const host::Result<double> t = pointing::parse_utc(o.from);
        if (!t) {
            io.err << "mx8kpredict: --from " << host::quoted(o.from) << ": " << t.reason()
                   << "\nTry \"mx8kpredict --help\".\n";
            return exit_usage;
        }
        from = *t;
    }

    const std::optional<pointing::SiteModel> site = load_site(o.site, io);
    if (!site) return exit_bad_input;
    const host::Result<std::string> text = io.read_file(o.file);
    if (!text) {
        io.err << "mx8kpredict: cannot read " << host::quoted(o.file) << ": " << text.reason()
               << "\n";
        return exit_bad_input;
    }
    const host::Result<OrbitSource> source = OrbitSource::read(*text, o.sat);
    if (!source) {
        // No colon is written after the file name, since the reasons from OrbitSource::read begin
        // with their own.
        io.err << "mx8kpredict: " << host::quoted(o.file) << source.reason() << "\n";
        return exit_bad_input;
    }

    const pointing::GeodeticSite place{site->latitude_deg(), site->longitude_deg(), 0.0};
    io.out << "# " << (source->name().empty() ? "satellite" : source->name()) << ", "
           << kind_text(source->kind()) << " of " << pointing::format_utc(source->epoch())
           << "; site " << fixed(place.latitude, 4) << " N " << fixed(place.longitude, 4) << " E"
           << (o.refraction ? "; refraction added" : "") << "\n"
           << "# time                 azimuth elevation   range_km reach\n";
    Box box;
    // The search for an azimuth count starts from the middle of the range and afterwards from the
    // last count found; a sample without a count leaves that one in place.
    double az_count = (pointing::lowest_count + pointing::highest_count) / 2.0;
    // Both ends are included: 24 hours at 60 s make 1440 steps and 1441 rows. A step that does not
    // divide the span stops short of its end, as 7 s in one hour does at 3598 s. The step must not
    // be 0.
    const long steps = static_cast<long>(o.hours) * 3600 / o.step;
    for (long k = 0; k <= steps; ++k) {
        // Each time is worked out from the start, not added to the one before, so rounding errors
        // do not pile up over a long run.
        const double t = from + static_cast<double>(k * o.step) / 86400.0;
        Sample s = source->at(place, t);
        // This comes before the test of known, because a stopped model leaves known false as well
        // and would otherwise print as a row of dashes. The flush sends the finished rows out
        // ahead of the message.
        if (s.fault != pointing::OrbitFault::none) {
            io.out.flush();
            io.err << "mx8kpredict: " << host::quoted(o.file) << ": the orbit model stops at "
                   << pointing::format_utc(t) << ": " << pointing::describe(s.fault) << "\n";
            return exit_bad_input;
        }
        std::string line = pointing::format_utc(t);
        if (!s.known) {
            io.out << line << "        -         -          - no\n";
            continue;
        }
        // Refraction goes in before the counts are looked up, so the printed angles, the reach
        // column and the box all describe the same direction.
        if (o.refraction) s.angles = pointing::refracted(s.angles);
        const std::optional<double> az = site->azimuth_count_for(s.angles.azimuth, az_count);
        const std::optional<double> el = site->elevation_count_for(s.angles.elevation);
        if (az) az_count = *az;
        char row[96];
        // The string made by fixed lives until the end of this whole statement, so its c_str() is
        // still valid while snprintf reads it.
        std::snprintf(row, sizeof row, " %9.3f %9.3f %10s %s\n", s.angles.azimuth,
                      s.angles.elevation, s.has_range ? fixed(s.angles.range, 3).c_str() : "-",
                      az && el ? "yes" : "no");
        io.out << line << row;
        box.add(s.angles);
    }
    if (source->geostationary() && !box.empty()) io.out << box.text();
    return exit_ok;
}

}  // namespace predict
