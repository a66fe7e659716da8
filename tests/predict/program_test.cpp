/*
 * Runs the prediction program on files in a temporary directory and checks its rows, messages and
 * exit status. The Predict fixture writes a site file; run() calls run_program() in this process
 * with string streams and a fixed clock, so that output can be compared as text, and run_on()
 * writes an orbit file first. Expected angles come from calling the orbit model and the look
 * angles directly. A bad file must give status 1 and bad arguments status 2. The last test starts
 * the built binary, to try real output streams.
 */
#include "predict/program.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "host/testing/child_process.h"
#include "host/testing/temp_dir.h"
#include "host/core/version.h"
#include "pointing/eleven_parameters.h"
#include "pointing/refraction.h"
#include "pointing/sgp4.h"
#include "pointing/two_line_elements.h"
#include "pointing/utc_time.h"

namespace predict {
namespace {

// A site at 45 N 150 E (degrees.minutes), the dish calibrated on satellites at 140 and 175 E,
// and an elevation limit inside the daily swing of the inclined satellite of the sample.
constexpr const char* site_text =
    "latitude = 45.00\nlongitude = 150.00\n"
    "sat1_longitude = 140.0\nsat1_azimuth_count = 20000\nsat1_elevation_count = 30000\n"
    "sat2_longitude = 175.0\nsat2_azimuth_count = 40000\nsat2_elevation_count = 32000\n"
    "elevation_min = 37\n";

// The build must define SAMPLES_DIR as a string literal. The tests need elements.tle there,
// holding at least the sets 1996-044A and ISS (ZARYA).
const std::string samples = SAMPLES_DIR;

// The two streams are kept apart because a refused run must leave the first one empty.
struct Ran {
    int status;
    std::string out, err;
};

// One printed row, its members in the order of the columns. A row with "-" in place of its numbers
// does not fit in here.
struct Row {
    std::string time;
    double azimuth = 0, elevation = 0, range = 0;
    std::string reach;
};

// GoogleTest makes a new fixture for each test, so the site file is written afresh and no orbit
// file is left over from another test.
class Predict : public ::testing::Test {
  protected:
    Predict() : dir_("mx8k-predict") { dir_.write("mx8k.site", site_text); }

    // The views point into args, which is taken by value and so lives until run_program() has
    // returned.
    Ran run(std::vector<std::string> args) const {
        std::vector<std::string_view> views(args.begin(), args.end());
        std::ostringstream out, err;
        // The clock stands at half past a minute, so a run without --from shows how the start is
        // rounded: 10:20:30 must give 10:20:00.
        const ProgramIo io{out, err, *pointing::parse_utc("2027-01-01T10:20:30Z"), read_input_file};
        const int status = run_program(views, io);
        return {status, out.str(), err.str()};
    }
    // Each call writes orbit.txt again, so a loop can try one text after another. The extra
    // arguments come after the file name, so options have to be accepted there too.
    Ran run_on(const std::string& file_text, std::vector<std::string> more = {}) const {
        dir_.write("orbit.txt", file_text);
        std::vector<std::string> args = {"--site", site(), file("orbit.txt")};
        args.insert(args.end(), more.begin(), more.end());
        return run(args);
    }
    std::string site() const { return dir_.file("mx8k.site"); }
    std::string file(const std::string& name) const { return dir_.file(name); }

    // Lines that begin with # are passed over. Each other line must give all five fields; a "-"
    // where a number belongs makes the extraction fail, and the test with it.
    static std::vector<Row> rows(const std::string& out) {
        std::vector<Row> rows;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with("#")) continue;
            std::istringstream words(line);
            Row r;
            words >> r.time >> r.azimuth >> r.elevation >> r.range >> r.reach;
            EXPECT_TRUE(words) << line;
            rows.push_back(r);
        }
        return rows;
    }

    host::testing::TempDir dir_;
};

TEST_F(Predict, AnInclinedGeostationarySatelliteAsTheOrbitModelGivesIt) {
    const Ran r = run({"--site", site(), samples + "/elements.tle", "--sat", "1996-044a", "--from",
                       "2006-06-26T00:00:00Z", "--hours", "24", "--step", "1800"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.starts_with(
        "# 1996-044A, two-line elements of 2006-06-26T00:58:29Z; site 45.0000 N 150.0000 E\n"
        "# time                 azimuth elevation   range_km reach\n"
        "2006-06-26T00:00:00Z   178.735    37.064  37767.695 yes\n"))
        << r.out;
    const std::vector<Row> got = rows(r.out);
    ASSERT_EQ(got.size(), 49u);  // both ends of the day, every half hour

    // The same from the orbit model and the look angles directly.
    const auto sets = pointing::read_element_file(
        "1 24208U 96044A   06177.04061740 -.00000094  00000-0  10000-3 0  1600\n"
        "2 24208   3.8536  80.0121 0026640 311.0977  48.3000  1.00778054 36119\n");
    // The elements typed in above must be the same as those of 1996-044A in the sample file, or
    // the comparison of rows fails.
    const auto orbit = pointing::Orbit::from(sets->front());
    // The site file has degrees.minutes and this has decimal degrees. They agree only because the
    // minutes are zero: 45.30 there would have to be 45.5 here.
    const pointing::GeodeticSite at{45.0, 150.0, 0.0};
    // Each pair starts the wrong way round, so that the first row sets both ends. A plain minimum
    // and maximum will do for the azimuth because it stays near south, away from the jump between
    // 360 and 0.
    double el_lo = 90, el_hi = -90, az_lo = 360, az_hi = 0;
    int out_of_reach = 0;
    for (std::size_t k = 0; k < got.size(); ++k) {
        SCOPED_TRACE(got[k].time);
        // The step of 1800 s is 1/48 of a day. The divisor must be a floating-point number, as k
        // is an integer and k / 48 would be 0 for the rows before the last.
        const double jd = *pointing::parse_utc("2006-06-26T00:00:00Z") + k / 48.0;
        EXPECT_EQ(got[k].time, pointing::format_utc(jd));
        // The model takes minutes from the epoch of the elements, 1440 to the day. The first row
        // lies before the epoch, at about -58.5 minutes, so this also tries the model backwards.
        const pointing::LookAngles a =
            pointing::look_angles(at, orbit->at((jd - orbit->epoch_julian_date()) * 1440.0), jd);
        // The rows carry three decimals, so 0.0005 is the most that rounding can take them off.
        EXPECT_NEAR(got[k].azimuth, a.azimuth, 0.0005);
        EXPECT_NEAR(got[k].elevation, a.elevation, 0.0005);
        EXPECT_NEAR(got[k].range, a.range, 0.0005);
        // Within the counts and the azimuths; the elevation limit of 37 degrees decides.
        EXPECT_EQ(got[k].reach, a.elevation >= 37.0 ? "yes" : "no");
        out_of_reach += got[k].reach == "no";
        el_lo = std::min(el_lo, got[k].elevation), el_hi = std::max(el_hi, got[k].elevation);
        az_lo = std::min(az_lo, got[k].azimuth), az_hi = std::max(az_hi, got[k].azimuth);
    }
    // With 49 rows, these limits make sure that both answers, yes and no, turn up many times.
    EXPECT_GT(out_of_reach, 10);
    EXPECT_LT(out_of_reach, 30);
    // The daily box: some 8.6 degrees of elevation for 3.85 degrees of inclination at 45 N.
    char box[160];
    // The box is worked out from the rows as printed, so its sizes are differences of values
    // already rounded to three decimals. The program's line must agree with it to the last digit.
    std::snprintf(box, sizeof box,
                  "# box: azimuth %.3f to %.3f (%.3f degrees), elevation %.3f to %.3f (%.3f "
                  "degrees)\n",
                  az_lo, az_hi, az_hi - az_lo, el_lo, el_hi, el_hi - el_lo);
    EXPECT_TRUE(r.out.ends_with(box)) << r.out;
    EXPECT_GT(el_hi - el_lo, 8.0);

    // With the refraction, every elevation a little higher.
    const Ran refracted = run({"--site", site(), samples + "/elements.tle", "--sat", "1996-044A",
                               "--from", "2006-06-26T00:00:00Z", "--hours", "1", "--refraction"});
    ASSERT_EQ(refracted.status, 0) << refracted.err;
    const std::vector<Row> high = rows(refracted.out);
    // Without --step there is a row for each minute, both ends included, which makes 61 for the
    // hour. Row 30 is therefore 00:30, the same time as got[1] in the half-hour run.
    ASSERT_EQ(high.size(), 61u);
    // Both elevations were rounded in print, each by up to 0.0005, hence the wider tolerance of
    // 0.001.
    EXPECT_NEAR(high[0].elevation, got[0].elevation + pointing::refraction(got[0].elevation),
                0.001);
    EXPECT_NEAR(high[30].elevation, got[1].elevation + pointing::refraction(got[1].elevation),
                0.001);
}

// No argument says which kind of orbit file is given; the program has to tell it from the text, as
// orbit.txt holds first an 11-parameter file and then a table.
TEST_F(Predict, ALowSatelliteHasNoBoxAndTheOtherKindsOfFile) {
    const Ran iss = run({"--site", site(), samples + "/elements.tle", "--sat", "ISS (ZARYA)",
                         "--from", "2008-09-20T12:00:00Z", "--hours", "2"});
    ASSERT_EQ(iss.status, 0) << iss.err;
    // Two hours at the default step of a minute: 120 steps and the starting row.
    EXPECT_EQ(rows(iss.out).size(), 121u);
    EXPECT_EQ(iss.out.find("# box"), std::string::npos);

    // An 11-parameter file: its look angles, and a box; the time of the run when no --from.
    const std::string eleven =
        "satellite IS-TEST\nepoch 2027-01-01T00:00:00Z\nLM0 150.5\nLM1 0.002\nLM2 0\n"
        "LONC 0.05\nLONC1 0\nLONS -0.03\nLONS1 0\nLATC 1.2\nLATC1 0\nLATS 2.5\nLATS1 0\n";
    const Ran e = run_on(eleven, {"--hours", "1", "--step", "600"});
    ASSERT_EQ(e.status, 0) << e.err;
    const std::vector<Row> got = rows(e.out);
    // 3600 s in steps of 600 s gives six steps and seven rows, so got[1] below is 10:30, the time
    // used for the direct calculation.
    ASSERT_EQ(got.size(), 7u);
    EXPECT_EQ(got[0].time, "2027-01-01T10:20:00Z");  // the minute begun
    const auto p = pointing::read_eleven_parameters(eleven);
    const pointing::LookAngles a =
        pointing::look_angles({45.0, 150.0, 0.0}, *p, *pointing::parse_utc("2027-01-01T10:30:00Z"));
    EXPECT_NEAR(got[1].azimuth, a.azimuth, 0.0005);
    EXPECT_NEAR(got[1].elevation, a.elevation, 0.0005);
    EXPECT_NEAR(got[1].range, a.range, 0.0005);
    EXPECT_TRUE(e.out.starts_with("# IS-TEST, 11-parameter ephemeris of 2027-01-01T00:00:00Z;"));
    EXPECT_NE(e.out.find("\n# box: azimuth "), std::string::npos);

    // A table: interpolated within, "-" outside, no range and no box.
    const Ran t = run_on("2027-01-01T10:30:00Z 180.0 40.0\n2027-01-01T10:40:00Z 182.0 30.0\n",
                         {"--hours", "1", "--step", "300"});
    ASSERT_EQ(t.status, 0) << t.err;
    // The output is compared whole, widths of the columns included, as rows() cannot read the "-"
    // rows. 10:35 is halfway between the two entries, which gives 181 and 35. Only 40 degrees is
    // above the site's limit of 37, and a time outside the table counts as out of reach. The file
    // gives no name, so the heading says "satellite".
    EXPECT_EQ(t.out,
              "# satellite, pointing table of 2027-01-01T10:30:00Z; site 45.0000 N 150.0000 E\n"
              "# time                 azimuth elevation   range_km reach\n"
              "2027-01-01T10:20:00Z        -         -          - no\n"
              "2027-01-01T10:25:00Z        -         -          - no\n"
              "2027-01-01T10:30:00Z   180.000    40.000          - yes\n"
              "2027-01-01T10:35:00Z   181.000    35.000          - no\n"
              "2027-01-01T10:40:00Z   182.000    30.000          - no\n"
              "2027-01-01T10:45:00Z        -         -          - no\n"
              "2027-01-01T10:50:00Z        -         -          - no\n"
              "2027-01-01T10:55:00Z        -         -          - no\n"
              "2027-01-01T11:00:00Z        -         -          - no\n"
              "2027-01-01T11:05:00Z        -         -          - no\n"
              "2027-01-01T11:10:00Z        -         -          - no\n"
              "2027-01-01T11:15:00Z        -         -          - no\n"
              "2027-01-01T11:20:00Z        -         -          - no\n");
}

TEST_F(Predict, EveryKindOfBadFileIsToldByNameAndLine) {
    const std::string tle1 =
        "1 24208U 96044A   06177.04061740 -.00000094  00000-0  10000-3 0  1600\n";
    const std::string tle2 =
        "2 24208   3.8536  80.0121 0026640 311.0977  48.3000  1.00778054 36119\n";
    std::string bad_sum = tle2;
    // The line's own digit is 9, so 0 is a digit that does not fit.
    bad_sum[68] = '0';
    std::string bad_field = tle1;
    bad_field[20] = 'x';  // in the epoch day, with the checksum to match
    // The string still ends in its newline, at index 69, which adds nothing to the sum.
    bad_field[68] = static_cast<char>('0' + pointing::element_line_checksum(bad_field));
    const std::string orbit = "\"" + file("orbit.txt") + "\"";
    // The loop adds the program's name and the newline to err. The place is given as far as the
    // fault has one: file, line and column for a field, file and line for a bad row, the file
    // alone where something is missing altogether. The escape byte in the --sat name must come out
    // as the four characters \x1B, so that the message does not steer the terminal.
    const struct {
        std::string text;
        std::vector<std::string> more;
        std::string err;
    } cases[] = {
        {tle1 + bad_sum, {}, orbit + ":2:69: checksum 0, the line sums to 9"},
        {"NAME\n" + bad_field + tle2, {}, orbit + ":2:21: the epoch day is not a number"},
        {tle1, {}, orbit + ":1: the set's second line is missing"},
        {"A\n" + tle1 + tle2 + "B\n" + tle1 + tle2,
         {},
         orbit + ": 2 element sets; --sat NAME picks one"},
        {"A\n" + tle1 + tle2,
         {"--sat", "B\x1b[2J"},
         orbit + ": no element set is called \"B\\x1B[2J\""},
        {"LM0 1\nLM1 x\n", {}, orbit + ":2: lm1 is not a number"},
        {"epoch 2027-01-01T00:00:00Z\nLM1 0\n", {}, orbit + ": lm0 is missing"},
        {"2027-01-01T00:00:00Z 1 2\n2027-01-01T00:00:00Z 1 2\n",
         {},
         orbit + ":2: the time is not after the row before"},
        {"2027-01-01T00:00:00Z 1 2\n", {}, orbit + ": a table needs two rows at least"},
        {"", {}, orbit + ": no element set in the text"},
    };
    for (const auto& c : cases) {
        const Ran r = run_on(c.text, c.more);
        EXPECT_EQ(r.status, 1) << c.err;
        // A refused file must not leave even a heading on the output.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "mx8kpredict: " + c.err + "\n");
    }
}

TEST_F(Predict, FilesThatAreNoPlainFilesOrFarTooLargeAreRefusedUnread) {
    const std::string fifo = file("fifo");
    // Nobody writes to this FIFO, so an ordinary blocking open for reading would wait without end.
    // A program that did not look at the kind of file first would hang here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = file("big.tle");
    // resize_file() needs a file that exists, so an empty one is made first. It then grows to 10
    // MiB, past the limit of 8 MiB that the message tells.
    if (std::FILE* f = std::fopen(big.c_str(), "w")) std::fclose(f);
    std::filesystem::resize_file(big, 10 << 20);  // sparse: nothing is written
    dir_.write("bad.site", "latitude = 45.00\nlongitude = north\n");
    const std::string tle = samples + "/elements.tle";
    // The same FIFO is given once as the orbit and once as the site file, since the message must
    // say which of the two could not be read. A site file that can be read but not understood is
    // told by its line.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--site", site(), fifo}, "cannot read \"" + fifo + "\": not a regular file (a FIFO)"},
        {{"--site", site(), big}, "cannot read \"" + big + "\": too large (more than 8 MiB)"},
        {{"--site", fifo, tle},
         "cannot read the site file \"" + fifo + "\": not a regular file (a FIFO)"},
        {{"--site", file("none.site"), tle},
         "cannot read the site file \"" + file("none.site") + "\": No such file or directory"},
        {{"--site", file("bad.site"), tle},
         "\"" + file("bad.site") + "\":2: longitude is not a number"},
    };
    for (const auto& c : cases) {
        const Ran r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "mx8kpredict: " + c.err + "\n");
    }
}

TEST_F(Predict, WrongArgumentsAreRefusedWithStatusTwo) {
    const std::string tle = samples + "/elements.tle";
    // The second file name is the unknown argument, as one orbit file is taken. The numbers must
    // be whole and within their range, so 1.5 is refused as well as 0. The upper limits come to
    // 366 days of 24 hours and to one day in seconds.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{tle}, "--site SITE is needed"},
        {{"--site", site()}, "the orbit's FILE is needed"},
        {{"--site", site(), tle, tle}, "unknown argument \"" + tle + "\" (--help lists them)"},
        {{"--site", site(), tle, "--hours", "0"}, "--hours: \"0\" is not a number from 1 to 8784"},
        {{"--site", site(), tle, "--step", "1.5"},
         "--step: \"1.5\" is not a number from 1 to 86400"},
        {{"--site", site(), tle, "--from", "tomorrow"},
         "--from \"tomorrow\": not a UTC time of the form 2027-01-31T12:00:00Z"},
    };
    for (const auto& c : cases) {
        const Ran r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.err;
        EXPECT_EQ(r.out, "");
        // Wrong arguments get a second line that points to the help, which a bad file does not.
        EXPECT_EQ(r.err, "mx8kpredict: " + c.err + "\nTry \"mx8kpredict --help\".\n");
    }
    // Neither --help nor --version may ask for the site or the orbit file.
    const Ran help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: mx8kpredict --site SITE FILE")) << help.out;
    const Ran version = run({"--version"});
    EXPECT_EQ(version.out, "mx8kpredict (mx8k) " + std::string(host::version) + "\n");
}

TEST_F(Predict, TheProgramThroughAPipeAndOntoAFullDisk) {
    // The start is given with --from because the fixed clock of run() does not reach the binary;
    // without it the two outputs would begin at different times.
    const std::vector<std::string> args = {
        "--site",    site(),   samples + "/elements.tle", "--sat",
        "1996-044A", "--from", "2006-06-26T00:00:00Z"};
    host::testing::ChildOptions piped(host::testing::Stream::null, host::testing::Stream::pipe,
                                      host::testing::Stream::pipe);
    host::testing::ChildProcess child(MX8KPREDICT_BINARY, args, piped);
    const host::testing::ChildProcess::End end = child.wait_end(10'000);
    EXPECT_EQ(end.exit_code(), 0);
    // The binary must send down the pipe exactly what run_program() writes to a string stream for
    // the same arguments.
    EXPECT_EQ(child.out().text(), run(args).out);
    EXPECT_EQ(child.err().text(), "");

    host::testing::ChildOptions full(host::testing::Stream::null, host::testing::Stream::full,
                                     host::testing::Stream::pipe);
    host::testing::ChildProcess lost(MX8KPREDICT_BINARY, args, full);
    // Output that could not be written must not pass for success: the run ends with a status of
    // its own, and the reason goes to the error stream, which still works.
    EXPECT_EQ(lost.wait_end(10'000).exit_code(), exit_unwritten);
    EXPECT_NE(lost.err().text(), "");
}

}  // namespace
}  // namespace predict
