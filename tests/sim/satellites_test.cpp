// The satellite file: what it accepts and how it reports a bad line.
#include "sim/satellites.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

namespace sim {
namespace {

// Feeds satellite lists to the parser, as text and from disk, and checks the parsed entries and
// the exact wording of refusals. Bad texts run through one parameterized test, whose table pairs
// each text with its full message. The loader tests add failures to open and to read, and the
// built-in set is held to the name width and to unique names. The helper here numbers its lines
// from 1 with a printf pattern that must take one int, and cuts a line at 63 characters.
std::string lines(int n, const char* pattern) {
    std::string text;
    for (int i = 1; i <= n; ++i) {
        char buf[64];
        std::snprintf(buf, sizeof buf, pattern, i);
        text += buf;
    }
    return text;
}

TEST(SatelliteFile, ReadsNamesCountsAndPolarizationAndSkipsCommentsAndBlankLines) {
    const auto sats = parse_satellites(
        "# my dish\n"
        "\n"
        "  Astra 1KR ,30052,15854, h   # trailing comment\r\n"
        "\t\n"
        "TELSTAR 11, 0, 65535, V\n"
        "X,1,2,H",  // no newline at the end
        "sats.txt");
    // Must stop the test on failure, since the checks below dereference the result.
    ASSERT_TRUE(sats) << sats.reason();
    ASSERT_EQ(sats->size(), 3u);
    // The outer blanks go, but the inner blank and the letter case stay; the polarization, by
    // contrast, comes back as a capital.
    EXPECT_EQ((*sats)[0].name, "Astra 1KR");
    EXPECT_EQ((*sats)[0].az, 30052);
    EXPECT_EQ((*sats)[0].el, 15854);
    EXPECT_EQ((*sats)[0].pol, 'H');
    EXPECT_EQ((*sats)[1].name, "TELSTAR 11");
    EXPECT_EQ((*sats)[1].az, 0);
    EXPECT_EQ((*sats)[1].el, 65535);
    EXPECT_EQ((*sats)[1].pol, 'V');
    EXPECT_EQ((*sats)[2].name, "X");

    EXPECT_TRUE(parse_satellites("", "empty.txt")->empty());
    // Exactly 40 entries still pass; the table below shows the 41st being refused.
    EXPECT_EQ(parse_satellites(lines(40, "S%d,1,2,H\n"), "f")->size(), 40u);
}

struct BadFile {
    std::string text;
    const char* message;
};

class BadSatelliteFiles : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadSatelliteFiles, AreReportedWithFileAndLine) {
    // The second argument only labels the messages here; the text itself comes from the table.
    const auto sats = parse_satellites(GetParam().text, "sats.txt");
    EXPECT_FALSE(sats);
    EXPECT_EQ(sats.reason(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    EachFault, BadSatelliteFiles,
    ::testing::Values(
        BadFile{"HOTBIRD, 31648, 16215",
                "sats.txt:1: expected 4 fields (NAME, AZ, EL, POL), found 3"},
        BadFile{"# c\n\nHOTBIRD, 1, 2, H, 7",
                "sats.txt:3: expected 4 fields (NAME, AZ, EL, POL), found 5"},
        BadFile{" , 1, 2, H", "sats.txt:1: the satellite name is empty"},
        BadFile{"EUTELSAT 16A, 1, 2, H",
                "sats.txt:1: the satellite name \"EUTELSAT 16A\" is longer than 10 characters"},
        BadFile{"A\x01"
                "B, 1, 2, H",
                "sats.txt:1: the satellite name holds a character that is not printable ASCII"},
        BadFile{"\xc3\x84STRA, 1, 2, H",
                "sats.txt:1: the satellite name holds a character that is not printable ASCII"},
        BadFile{"A, 65536, 2, H",
                "sats.txt:1: the azimuth \"65536\" is not a count from 0 to 65535"},
        BadFile{"A, 12x, 2, H", "sats.txt:1: the azimuth \"12x\" is not a count from 0 to 65535"},
        BadFile{"A, , 2, H", "sats.txt:1: the azimuth \"\" is not a count from 0 to 65535"},
        BadFile{"A, 1, -2, H", "sats.txt:1: the elevation \"-2\" is not a count from 0 to 65535"},
        BadFile{"A, 1, 2, X", "sats.txt:1: the polarization \"X\" is not H or V"},
        BadFile{"A, 1, 2, HV", "sats.txt:1: the polarization \"HV\" is not H or V"},
        // Bytes of the file quoted in a message never reach the terminal as they stand.
        BadFile{"A, \x1b[2J, 2, H",
                "sats.txt:1: the azimuth \"\\x1B[2J\" is not a count from 0 to 65535"},
        BadFile{"X\x1b]0;pwned\x07XXXXXXXXX, 1, 2, H",
                "sats.txt:1: the satellite name \"X\\x1B]0;pwned\\x07XXXXXXXXX\" is longer than 10 "
                "characters"},
        BadFile{"Hotbird,1,2,H\n\nHOTBIRD ,3,4,V",
                "sats.txt:3: the satellite name \"HOTBIRD\" is already used on line 1"},
        BadFile{lines(41, "S%d,1,2,H\n"),
                "sats.txt:41: more than 40 satellites (the controller stores 40)"}));

TEST(SatelliteFile, AFileThatCannotBeReadIsNamed) {
    const auto missing = load_satellites("/nonexistent/sats.txt");
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.reason(), "/nonexistent/sats.txt: cannot open: No such file or directory");
    // A directory can be opened for reading but not read, which reaches the second kind of
    // failure.
    const auto directory = load_satellites("/");
    EXPECT_FALSE(directory);
    EXPECT_EQ(directory.reason(), "/: cannot read: Is a directory");

    // A writable array, because mkstemp replaces the X's in place.
    char path[] = "/tmp/mx8k_sats_XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // The temporary stream is destroyed at the end of this statement, so the text is flushed
    // before the load.
    std::ofstream(path) << "A,1,2,H\nB,1,2\n";
    const auto bad_line = load_satellites(path);
    EXPECT_FALSE(bad_line);
    EXPECT_EQ(bad_line.reason(),
              std::string(path) + ":2: expected 4 fields (NAME, AZ, EL, POL), found 3");
    ::unlink(path);
}

TEST(SatelliteFile, BuiltInSetFitsTheController) {
    const auto sats = builtin_satellites();
    EXPECT_EQ(sats.size(), 12u);
    // By reference, since the index is worked out from the element's address; a copy would lie
    // outside the array.
    for (const Satellite& s : sats) {
        EXPECT_LE(s.name.size(), name_width) << s.name;
        // Two entries sharing a name would get the same index from the search, so one of them
        // would fail here.
        EXPECT_EQ(find_satellite(sats, s.name), static_cast<std::size_t>(&s - sats.data()))
            << "names are unique: " << s.name;
    }
}

TEST(SatelliteFile, NamesAreFoundInAnyCaseWithTrailingSpaces) {
    const auto sats = builtin_satellites();
    // Seven characters and three blanks fill all ten places of a name.
    EXPECT_EQ(find_satellite(sats, "astra 1   "), 8u);
    EXPECT_EQ(find_satellite(sats, "ASTRA 1"), 8u);
    // A prefix is not a match, a leading blank counts, and an all-blank name finds nothing.
    EXPECT_FALSE(find_satellite(sats, "ASTRA"));
    EXPECT_FALSE(find_satellite(sats, " ASTRA 1"));
    EXPECT_FALSE(find_satellite(sats, "          "));
}

}  // namespace
}  // namespace sim
