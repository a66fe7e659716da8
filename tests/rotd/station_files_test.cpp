// The daemon's files as a station keeps them: the site file and the link settings, found and
// read as the control panel finds them.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "host/testing/temp_dir.h"
#include "pointing/site_file.h"
#include "rotd/daemon.h"
#include "tests/rotd/dish_fixture.h"

namespace rotd {
namespace {

// Every case fills a scratch directory of its own with a site file and link settings, points
// Options at both and calls load_station, which gives a station or a reason. The first test varies
// the name of the settings file and tells from the address which file was read. The second keeps
// the settings fixed, spoils one sighting and compares the start of the reason.
struct LinkCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes
    int address;        // the address read, or 0 when the daemon refuses
    const char* error;  // part of the message when it refuses
};

TEST(StationFiles, TheLinkSettingsAreFoundWhateverTheCaseOfTheirName) {
    // The two texts differ in the fourth field alone, which comes back as the address: 50 means
    // ours was read, 60 means other was, so a wrong choice of file shows as a wrong number.
    const std::string ours = "-1,\"1\",\"9600\",\"50\",\"0100\"\r\n";
    const std::string other = "-1,\"1\",\"9600\",\"60\",\"0100\"\r\n";
    // The cases with two files need a file system that keeps names differing in case apart. Name
    // order is byte order: 'X' (0x58) sorts before 'x' (0x78), so MX8KCFG.TAB comes before
    // Mx8kcfg.tab although it is written second.
    const std::vector<LinkCase> cases{
        {"the exact name", {{"mx8kcfg.tab", ours}}, 50, ""},
        {"copied from DOS", {{"MX8KCFG.TAB", ours}}, 50, ""},
        {"the exact name first", {{"MX8KCFG.TAB", other}, {"mx8kcfg.tab", ours}}, 50, ""},
        {"the first in name order", {{"Mx8kcfg.tab", other}, {"MX8KCFG.TAB", ours}}, 50, ""},
        {"a name that only begins so", {{"mx8kcfg.tab.old", ours}}, 0, "mx8kcfg.tab"},
        {"none there", {}, 0, "cannot read the link settings"},
    };
    for (const LinkCase& c : cases) {
        host::testing::TempDir dir("mx8krotd-files");
        dir.write("mx8k.site", pointing::format_site_file(testing::sim_site(), "a station"));
        for (const auto& [name, bytes] : c.files) dir.write(name, bytes);
        Options o;
        o.site = dir.file("mx8k.site");
        // The path asked for is in lower case in every case, whatever name the file was written
        // under.
        o.config = dir.file("mx8kcfg.tab");
        const host::Result<Station> s = load_station(o);
        const std::string& error = s.reason();
        if (c.address != 0) {
            ASSERT_TRUE(s) << c.what << ": " << error;
            EXPECT_EQ(s->address, c.address) << c.what;
        } else {
            EXPECT_FALSE(s) << c.what;
            EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        }
    }
}

TEST(StationFiles, ASiteFileOfImpossibleSightingsIsRefusedWithItsLine) {
    const std::string config = "-1,\"1\",\"9600\",\"49\",\"0100\"\r\n";
    const struct {
        const char* what;
        void (*change)(pointing::SiteValues&);
        const char* key;  // the line the message names, or nullptr for the file as a whole
        const char* reason;
    } cases[] = {
        {"17.0 east typed as -170",
         [](pointing::SiteValues& v) { v.sightings[1].longitude = -170; }, "sat2_longitude",
         "sat2_longitude: the satellite at longitude -170.0 stands below the horizon of this site "
         "(elevation -46.0 degrees)"},
        {"the same satellite twice",
         [](pointing::SiteValues& v) { v.sightings[1].longitude = v.sightings[0].longitude; },
         nullptr, "both sightings are of the satellite at longitude 19.2"},
        {"equal azimuth counts",
         [](pointing::SiteValues& v) {
             v.sightings[1].azimuth_count = v.sightings[0].azimuth_count;
         },
         nullptr, "the two sightings have the same azimuth count (30052)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pointing::SiteValues v = testing::sim_site();
        c.change(v);
        // The text is kept as well as written, because the expected line number is counted from it
        // below.
        const std::string text = pointing::format_site_file(v, "a station");
        host::testing::TempDir dir("mx8krotd-files");
        dir.write("mx8k.site", text);
        dir.write("mx8kcfg.tab", config);
        Options o;
        o.site = dir.file("mx8k.site");
        o.config = dir.file("mx8kcfg.tab");
        const host::Result<Station> s = load_station(o);
        EXPECT_FALSE(s);
        const std::string& error = s.reason();
        std::string where = o.site + ":";
        if (c.key) {
            const std::string before = text.substr(0, text.find(std::string("\n") + c.key));
            where += std::to_string(std::count(before.begin(), before.end(), '\n') + 2) + ":";
        }
        EXPECT_TRUE(error.starts_with(where + " " + c.reason)) << error;
    }
}

}  // namespace
}  // namespace rotd
