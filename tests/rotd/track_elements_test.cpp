// The element file of the program track: which set is taken, and which files and sets are
// refused before the dish moves, with the file and the set named.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/core/quoted.h"
#include "host/core/regular_file.h"
#include "host/testing/scoped_env.h"
#include "host/testing/temp_dir.h"
#include "pointing/site_file.h"
#include "rotd/daemon.h"
#include "rotd/track_elements.h"
#include "tests/rotd/dish_fixture.h"
#include "tests/rotd/element_sets.h"

namespace rotd {
namespace {

using testing::OrbitElements;

// Writes element sets to scratch files, hands them to load_track_elements with a name to pick, an
// age limit and the time of the start, and checks the set taken or the reason given. The sets come
// from low_orbit, whose 15.5 turns a day (about 93 minutes each) make it near-earth, and from
// inclined_geostationary for deep space. The start is passed in as a Julian date, so these results
// do not hang on the day the tests run. The last test goes through run_daemon instead and collects
// its log in memory.
OrbitElements low_orbit() {
    OrbitElements o;
    o.name = "LOW SAT";
    o.catalog = 90002;
    o.inclination = 51.6;
    o.mean_motion = 15.5;
    return o;
}

// The cases stand one day either side of the default limits, 14 days for near-earth and 30 for
// deep space, and then show that a given limit replaces the default both ways: 40 lets a set of 31
// days through, 2 refuses one of 3 days.
TEST(TrackElements, TheAgeOfTheSetIsJudgedByItsOrbit) {
    const struct {
        const char* what;
        OrbitElements orbit;
        // Negative when the epoch lies ahead of the start: -0.5 is still taken, -2.0 is refused.
        double age_days;              // at the time of the start
        std::optional<double> limit;  // --track-max-age
        const char* refusal;          // part of the message, or nullptr when taken
    } cases[] = {
        {"near-earth, 13 days", low_orbit(), 13.0, std::nullopt, nullptr},
        {"near-earth, 15 days", low_orbit(), 15.0, std::nullopt,
         "the set LOW SAT (catalog 90002) is too old to follow: its epoch is 2026-12-31 12:00 "
         "UTC, 15.0 days ago, beyond the limit of 14.0 days for near-earth orbits"},
        {"deep space, 29 days", testing::inclined_geostationary(5, 3), 29.0, std::nullopt, nullptr},
        {"deep space, 31 days", testing::inclined_geostationary(5, 3), 31.0, std::nullopt,
         "31.0 days ago, beyond the limit of 30.0 days for deep space orbits"},
        {"deep space, 31 days, limit 40", testing::inclined_geostationary(5, 3), 31.0, 40.0,
         nullptr},
        {"near-earth, 3 days, limit 2", low_orbit(), 3.0, 2.0, "beyond the limit of 2.0 days"},
        {"half a day ahead", low_orbit(), -0.5, std::nullopt, nullptr},
        {"two days ahead", low_orbit(), -2.0, std::nullopt,
         "is dated ahead: its epoch is 2026-12-31 12:00 UTC, 2.0 days from now"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host::testing::TempDir dir("mx8krotd-track");
        dir.write("sat.tle", testing::element_text(c.orbit));
        const double epoch = testing::orbit_of(c.orbit).epoch_julian_date();
        // The empty name is enough here because the file holds a single set.
        const auto t = load_track_elements(dir.file("sat.tle"), "", c.limit, epoch + c.age_days);
        const std::string& error = t.reason();
        if (!c.refusal) {
            ASSERT_TRUE(t) << error;
            EXPECT_EQ(t->set.catalog_number, c.orbit.catalog);
            // The low orbit's epoch, noon on 2026-12-31, is a whole Julian date, so adding whole
            // or half days loses nothing in a double. An age such as 13.1 would be rounded at that
            // size and could miss this narrow comparison.
            EXPECT_DOUBLE_EQ(t->age_days(epoch + c.age_days), c.age_days);
            continue;
        }
        EXPECT_FALSE(t);
        EXPECT_TRUE(error.starts_with(host::quoted(dir.file("sat.tle")) + ": ")) << error;
        EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
    }
}

TEST(TrackElements, TheSetIsPickedByNameOrCatalogNumber) {
    OrbitElements other = low_orbit();
    other.name = "OTHER SAT";
    other.catalog = 90003;
    const std::string file = testing::element_text(low_orbit()) + testing::element_text(other);
    // Only the name and the catalog number differ between the sets, so both have this epoch and
    // age 0, and age plays no part in the choice.
    const double now = testing::orbit_of(other).epoch_julian_date();
    const struct {
        // A name matches whatever its case and the spaces around it, but only as a whole: "OTHER"
        // does not find OTHER SAT. Digits can match the catalog number. An empty name is refused
        // here because two sets leave the choice open.
        const char* sat;
        int catalog;         // the set taken, or 0
        const char* reason;  // when none is
    } cases[] = {
        {"OTHER SAT", 90003, nullptr},
        {"  other sat ", 90003, nullptr},
        {"90002", 90002, nullptr},
        {"OTHER", 0, "holds no element set named \"OTHER\" (2 sets in it)"},
        {"", 0, "holds 2 element sets: name the one to follow with --sat NAME"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sat);
        host::testing::TempDir dir("mx8krotd-track");
        dir.write("sats.tle", file);
        const auto t = load_track_elements(dir.file("sats.tle"), c.sat, std::nullopt, now);
        const std::string& error = t.reason();
        if (c.catalog) {
            ASSERT_TRUE(t) << error;
            EXPECT_EQ(t->set.catalog_number, c.catalog);
        } else {
            EXPECT_FALSE(t);
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        }
    }
}

TEST(TrackElements, AFileThatIsNoSmallRegularFileOfSetsIsRefused) {
    host::testing::TempDir dir("mx8krotd-track");
    // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang the test
    // instead of failing it.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    // One byte more than 1 MiB.
    dir.write("large.tle", std::string((1 << 20) + 1, '\n'));
    std::string bad = testing::element_text(low_orbit());
    bad[bad.find('\n', bad.find('\n') + 1) - 1] ^= 1;  // the first line's checksum digit
    dir.write("bad.tle", bad);
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        {"fifo", "cannot read the element file"},
        {"large.tle", "too large"},
        {"missing.tle", "No such file"},
        {"bad.tle", "bad.tle: line 2, column 69: checksum"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // 2461406.0 is 2026-12-31 12:00 UTC, the epoch of the low orbit, so age is no ground for
        // refusing bad.tle.
        const auto t = load_track_elements(dir.file(c.file), "", std::nullopt, 2461406.0);
        EXPECT_FALSE(t);
        EXPECT_NE(t.reason().find(c.reason), std::string::npos) << t.reason();
    }
    const auto fifo = load_track_elements(dir.file("fifo"), "", std::nullopt, 2461406.0);
    EXPECT_NE(fifo.reason().find("FIFO"), std::string::npos) << fifo.reason();
}

// The README's worked example follows the sample set: the orbit the tests follow for a day.
TEST(TrackElements, TheSampleSetIsTheInclinedOrbitOfTheTests) {
    OrbitElements tested = testing::inclined_geostationary(5.0, 3.0);
    tested.name = "MX8K DEMO INCLINED GEO";
    const double epoch = testing::orbit_of(tested).epoch_julian_date();
    // The start is 100 days after the epoch, beyond the default 30 days for deep space, so the
    // limit of 365 has to be given.
    const auto t =
        load_track_elements(MX8K_SAMPLES_DIR "/inclined-geo.tle", "", 365.0, epoch + 100.0);
    ASSERT_TRUE(t) << t.reason();
    EXPECT_TRUE(t->orbit.deep_space());
    std::string text;
    // A result that tests true is an error; on success the bytes are in text.
    ASSERT_FALSE(host::read_regular_file(MX8K_SAMPLES_DIR "/inclined-geo.tle", 4096, text));
    // The comparison is byte for byte, so a change to the sample or to the fixture's orbit or text
    // format has to be made on both sides.
    EXPECT_EQ(text, testing::element_text(tested));
}

// The daemon ends with the status of the other file errors, and the log says why, before it
// opens a port or listens.
TEST(TrackElements, TheDaemonEndsWithStatusTwoOnAnElementFileItCannotTake) {
    host::testing::TempDir dir("mx8krotd-track");
    // Should the refusal ever come too late, the port it would open is a file of the test's.
    host::testing::ScopedEnv env;
    env.set("MX8K_COM1", dir.file("no-controller"));
    env.set("MX8K_COM2", dir.file("no-controller"));
    dir.write("mx8k.site", pointing::format_site_file(testing::sim_site(), "a station"));
    dir.write("mx8kcfg.tab", "-1,\"1\",\"9600\",\"49\",\"0100\"\r\n");
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    OrbitElements old = low_orbit();
    old.epoch_year = 20;  // long before any day this runs on: refused before any port opens
    dir.write("old.tle", testing::element_text(old));
    for (const char* file : {"fifo", "old.tle"}) {
        SCOPED_TRACE(file);
        Options o;
        o.site = dir.file("mx8k.site");
        o.config = dir.file("mx8kcfg.tab");
        o.track_file = dir.file(file);
        o.listen = {"127.0.0.1", 0};
        o.frame_port.reset();
        std::vector<std::string> lines;
        // The log's function writes into lines by reference, so lines has to be declared first and
        // outlive it.
        const EventLog log([&](std::string_view l) { lines.emplace_back(l); });
        EXPECT_EQ(run_daemon(o, log), exit_bad_file);
        // One line alone shows that the refusal was all the daemon logged; the assertion also
        // guards lines[0] below.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(dir.file(file)), std::string::npos) << lines[0];
    }
}

}  // namespace
}  // namespace rotd
