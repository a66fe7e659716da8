// dishcal --site: the site file written after a calculation, and read back as the rotator
// daemon reads it.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dishcal/program.h"
#include "dishcal/screen_front.h"
#include "host/testing/fake_platform.h"
#include "host/testing/temp_dir.h"
#include "pointing/site_file.h"
#include "pointing/site_model.h"

namespace dishcal {
namespace {

const std::string entries = "38.30\n-95.15\n-101.0\n23000\n31000\n-125.0\n41000\n27000\n";

// What one run left behind. calc is filled on the screen path alone; after a run through a pipe it
// keeps its initial values.
struct CalcRun {
    int status;
    std::string out, err;
    Calibration calc;
};

// Runs the whole program on the given entries, through the pipe front or the screen front. The
// writer can be replaced, so a test can make the write fail without touching the disk.
CalcRun run(std::vector<std::string_view> args, const std::string& input,
            std::function<host::Result<void>(const std::string&, std::string_view)> writer =
                write_site_file,
            bool on_screen = false) {
    std::istringstream in(input);
    std::ostringstream out, err;
    CalcRun r{};
    host::testing::FakePlatform p;
    ProgramIo io{on_screen, in, out, err, [&](Calibration& c) {
                     // The screen front takes keys and not the input stream, so the same entries
                     // are typed with Enter, a carriage return, in place of each newline.
                     p.keys.type([&] {
                         std::string keys = input;
                         for (char& ch : keys)
                             if (ch == '\n') ch = '\r';
                         return keys;
                     }());
                     const int status = run_screen_calculator(p.console, c);
                     // Copied here because the Calibration belongs to run_program and is reachable
                     // only while this callback runs.
                     r.calc = c;
                     return status;
                 }};
    io.write_file = std::move(writer);
    r.status = run_program(args, io);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// Parses the file with the daemon's own parser. A file it refuses is recorded as a failure with
// line, reason and text, and default values are returned so that the caller's checks can go on.
pointing::SiteValues read_back(const std::string& path) {
    std::ifstream f(path);
    std::stringstream text;
    text << f.rdbuf();
    pointing::SiteFileError error;
    const auto v = pointing::parse_site_file(text.str(), error);
    if (!v)
        ADD_FAILURE() << path << ":" << error.line << ": " << error.reason << "\n" << text.str();
    return v.value_or(pointing::SiteValues{});
}

TEST(SiteFile, WrittenAfterACalculationOnTheScreenOrThroughAPipe) {
    for (const bool on_screen : {false, true}) {
        SCOPED_TRACE(on_screen ? "screen" : "pipe");
        host::testing::TempDir dir;
        const std::string path = dir.file("dish.site");
        const CalcRun r = run({"--site", path}, entries, write_site_file, on_screen);
        ASSERT_EQ(r.status, exit_ok) << r.err;
        EXPECT_EQ(r.err, "");
        const pointing::SiteValues v = read_back(path);
        // Compared exactly and not within a tolerance: the text in the file must read back as the
        // very number entered, and 38.30 must not have become 38.5 degrees.
        EXPECT_EQ(v.latitude, 38.30);  // degrees.minutes, as entered
        EXPECT_EQ(v.longitude, -95.15);
        EXPECT_EQ(v.sightings[0].longitude, -101.0);
        EXPECT_EQ(v.sightings[0].azimuth_count, 23000);
        EXPECT_EQ(v.sightings[0].elevation_count, 31000);
        EXPECT_EQ(v.sightings[1].longitude, -125.0);
        EXPECT_EQ(v.sightings[1].azimuth_count, 41000);
        EXPECT_EQ(v.sightings[1].elevation_count, 27000);
        // A leftover from writing under another name first would be listed here beside the site
        // file.
        EXPECT_EQ(dir.names(), std::vector<std::string>{"dish.site"}) << "no temporary file left";
    }
}

// The daemon's degrees at the counts of each sighting are the calculator's own angles: the
// azimuth turned to the compass (180 minus the angle from south towards east, at a northern
// site), the elevation as it is.
TEST(SiteFile, TheDaemonsLinesPassThroughTheCalculatorsAngles) {
    host::testing::TempDir dir;
    const std::string path = dir.file("dish.site");
    // On the screen, since that is the path that hands back the calculator's angles in calc.
    const CalcRun r = run({"--site", path}, entries, write_site_file, true);
    ASSERT_EQ(r.status, exit_ok);
    const auto model = pointing::SiteModel::build(read_back(path));
    ASSERT_TRUE(model) << model.reason();
    const Calibration& c = r.calc;
    const pointing::Direction d1 = model->direction_at(c.azim1_cnt, c.elev1_cnt);
    const pointing::Direction d2 = model->direction_at(c.azim2_cnt, c.elev2_cnt);
    // The calculator keeps angles in tenths of a degree, hence the division by 10. Satellite 1 at
    // -101.0 lies west of the site at -95.25, so its angle from south towards east is about -9.2
    // degrees and its compass azimuth about 189.2.
    EXPECT_NEAR(d1.azimuth, 180.0 - c.azim1_deg / 10.0, 1e-9);
    EXPECT_NEAR(d2.azimuth, 180.0 - c.azim2_deg / 10.0, 1e-9);
    EXPECT_NEAR(d1.elevation, c.elev1_deg / 10.0, 1e-9);
    EXPECT_NEAR(d2.elevation, c.elev2_deg / 10.0, 1e-9);
}

TEST(SiteFile, NotWrittenIsAMessageAndStatusThree) {
    host::testing::TempDir dir;
    // Left where the new file is written first: opening it to write would wait for a reader.
    ::mkfifo(dir.file("held.site.new").c_str(), 0600);
    const struct {
        const char* what;
        std::string path;
        std::function<host::Result<void>(const std::string&, std::string_view)> writer;
        std::string reason;
    } cases[] = {
        {"no such directory", dir.file("none/dish.site"), write_site_file,
         "No such file or directory"},
        {"a directory", dir.path().string(), write_site_file, "not a regular file"},
        {"disk full", dir.file("dish.site"),
         [](const std::string&, std::string_view) {
             // Fails without writing, to give the program the result of a full disk.
             return host::Result<void>::failure("No space left on device");
         },
         "No space left on device"},
        {"a name with an escape", dir.file("none/\x1b[2J"), write_site_file,
         "No such file or directory"},
        {"a FIFO at the temporary's name", dir.file("held.site"), write_site_file,
         "the temporary file \"" + dir.file("held.site.new") + "\" is not regular"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CalcRun r = run({"--site", c.path}, entries, c.writer);
        EXPECT_EQ(r.status, exit_unwritten);
        // A failed write must not cost the user the calculation: the results are printed all the
        // same.
        EXPECT_TRUE(r.out.find("Elev Constant:") != std::string::npos) << "the results are shown";
        EXPECT_TRUE(r.err.starts_with("dishcal: cannot write the site file \"")) << r.err;
        // Only the start and the end of the message are compared; the name between them may be
        // shown differently from the path given, as it must be for the one with an escape.
        EXPECT_TRUE(r.err.ends_with("\": " + c.reason + "\n")) << r.err;
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
    }
}

TEST(SiteFile, NotWrittenWhenTheCalculationFails) {
    host::testing::TempDir dir;
    // Both satellites stand at -101.0, so the calculation ends with its separation error and there
    // is nothing to write. The second run stops after one entry and must leave the directory just
    // as empty.
    const CalcRun r = run({"--site", dir.file("dish.site")},
                          "38.30\n-95.15\n-101.0\n23000\n31000\n-101.0\n41000\n27000\n");
    EXPECT_EQ(r.status, exit_calc_error);
    EXPECT_TRUE(dir.names().empty());
    const CalcRun ended = run({"--site", dir.file("dish.site")}, "38.30\n");
    EXPECT_EQ(ended.status, exit_input_ended);
    EXPECT_TRUE(dir.names().empty());
}

// 50 N 9 E; the second satellite, at 17.0 east, typed as -170.
const std::string typo = "50\n9\n19.2\n30052\n15854\n-170\n43500\n9045\n";

TEST(SiteFile, NotWrittenForASatelliteBelowTheHorizonThroughAPipe) {
    host::testing::TempDir dir;
    // A pipe cannot be asked again, so the sixth line, the bad longitude, ends the run before any
    // result is printed.
    const CalcRun r = run({"--site", dir.file("dish.site")}, typo);
    EXPECT_EQ(r.status, exit_calc_error);
    EXPECT_EQ(r.err,
              "dishcal: line 6 refused for Satellite 2 Longitude: the satellite at -170.00 stands "
              "below the horizon of this site (elevation -46.01 degrees), no count can have been "
              "read on it; no site file written\n");
    EXPECT_TRUE(r.out.ends_with("Satellite 1 Elevation Count:   15854\n")) << r.out;
    EXPECT_TRUE(dir.names().empty());

    // Without a site file the calculator computes as it always has, whatever it is given.
    const CalcRun plain = run({}, typo);
    EXPECT_EQ(plain.status, exit_ok) << plain.err;
}

TEST(SiteFile, OnTheScreenASatelliteBelowTheHorizonIsAskedForAgain) {
    host::testing::TempDir dir;
    const std::string path = dir.file("dish.site");
    std::string fixed = typo;
    // The typo stays in and the right longitude follows it: -170 is refused, 17.0 answers the
    // repeated question, and the counts after it fill the remaining fields.
    fixed.replace(fixed.find("-170\n"), 5, "-170\n17.0\n");
    const CalcRun r = run({"--site", path}, fixed, write_site_file, true);
    ASSERT_EQ(r.status, exit_ok) << r.err;
    EXPECT_EQ(read_back(path).sightings[1].longitude, 17.0);

    // What the installer sees after the typo, while the longitude is asked for again.
    host::testing::FakePlatform p;
    // The keys stop right after the typo, so the front end asks for the longitude again and finds
    // nothing to read. That ends the run with Stalled and leaves the screen as it stood at that
    // moment.
    p.keys.type("50\r9\r19.2\r30052\r15854\r-170\r");
    Calibration c;
    // Set by hand because this run calls the front end directly, without run_program and its
    // --site argument; it makes the front end refuse a satellite below the horizon.
    c.visible_only = true;
    EXPECT_THROW(run_screen_calculator(p.console, c), host::Stalled);
    EXPECT_TRUE(p.screen.text(21).starts_with(
        "The satellite at -170.00 stands below the horizon of this site "))
        << p.screen.text(21);
    EXPECT_TRUE(p.screen.text(22).starts_with(
        "(elevation -46.01 degrees): no count can have been read on it. "));
    EXPECT_TRUE(p.screen.text(23).starts_with("Check its longitude and enter it again. "));
}

TEST(SiteFile, NotWrittenForSightingsTheDaemonWouldRefuse) {
    host::testing::TempDir dir;
    // The longitudes differ, so the separation checks pass. It is the azimuth count, 23000 on both
    // satellites, that stops the file: two different azimuths at one count give no line from
    // counts to degrees.
    const CalcRun r = run({"--site", dir.file("dish.site")},
                          "38.30\n-95.15\n-101.0\n23000\n31000\n-125.0\n23000\n27000\n");
    EXPECT_EQ(r.status, exit_calc_error);
    EXPECT_EQ(r.err,
              "dishcal: no site file written: the two sightings have the same azimuth count "
              "(23000): each axis needs a different count on each satellite\n");
    EXPECT_TRUE(dir.names().empty());
}

// The two sightings are also satellites of the site's sky, by the names given or by number,
// at the longitudes entered: the daemon's page places them there.
TEST(SiteFile, NamesTheTwoSatellitesOfItsSightings) {
    const struct {
        const char* what;
        std::vector<std::string_view> names;
        std::string first, second;
    } cases[] = {
        {"by default", {}, "satellite 1", "satellite 2"},
        {"named",
         {"--sat1-name", "GALAXY 19", "--sat2-name", "AMC-21 (E)"},
         "GALAXY 19",
         "AMC-21 (E)"},
        {"one named", {"--sat2-name", "ANIK F1"}, "satellite 1", "ANIK F1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host::testing::TempDir dir;
        const std::string path = dir.file("dish.site");
        // The arguments are views, not copies: path has to live until run returns.
        std::vector<std::string_view> args{"--site", path};
        args.insert(args.end(), c.names.begin(), c.names.end());
        const CalcRun r = run(args, entries);
        ASSERT_EQ(r.status, exit_ok) << r.err;
        const pointing::SiteValues v = read_back(path);
        ASSERT_EQ(v.satellites.size(), 2u);
        EXPECT_EQ(v.satellites[0].name, c.first);
        // The longitudes come from the sightings whatever the names are, so a name given for one
        // satellite must not move it or change the other.
        EXPECT_EQ(v.satellites[0].longitude, -101.0);
        EXPECT_EQ(v.satellites[1].name, c.second);
        EXPECT_EQ(v.satellites[1].longitude, -125.0);
    }
}

TEST(SiteFile, ANameTheFileCannotHoldIsAWrongArgument) {
    const struct {
        // Each name breaks one rule, and the reason is a piece of the message expected for it. The
        // name of 41 characters is one over the limit.
        std::string name, reason;
    } cases[] = {
        {"", "needs a value"},         {std::string(41, 'A'), "1 to 40 characters"},
        {"ASTRA, 1", "no comma"},      {"ASTRA #1", "no comma or \"#\""},
        {"ASTRA\x1b[2J", "printable"}, {" ASTRA", "space"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host::testing::TempDir dir;
        const CalcRun r = run({"--site", dir.file("dish.site"), "--sat1-name", c.name}, entries);
        EXPECT_EQ(r.status, 2);
        // Status 2 is also what input ending early gives, so the reason in the message is what
        // shows that the name was refused.
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << "the name is not echoed raw";
        EXPECT_TRUE(dir.names().empty());
    }
}

}  // namespace
}  // namespace dishcal
