/*
 * Checks the reader of two-line element sets against two sample sets kept as text constants. Field
 * tests take a good line, replace one field through edit(), which puts the checksum right again,
 * and look either at the value read or at how the refusal begins. Faults of framing, such as
 * lengths, checksums, names and the order of lines, are fed in as whole texts. Refusals are
 * compared by their wording, so the line and column numbers in the reasons are fixed by these
 * tests.
 */
#include "pointing/two_line_elements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace pointing {
namespace {

// Both lines are 69 characters long, and the last one is the checksum, 7 in each. The tests below
// count on exact columns, so a change of spacing here would shift the fields after it.
const std::string iss1 = "1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927";
const std::string iss2 = "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537";

// The line with columns from `column` (from 1) replaced by `text`, and its checksum made right
// again, so that the field itself is what the reader meets.
std::string edit(std::string line, std::size_t column, const std::string& text) {
    // The text must be as long as the field, because just text.size() characters are overwritten:
    // a shorter one leaves the tail of the old field, a longer one runs into the next.
    line.replace(column - 1, text.size(), text);
    // Index 68 is column 69, so the line must reach that far. The old digit there does not enter
    // the sum, which covers the columns before it.
    line[68] = static_cast<char>('0' + element_line_checksum(line));
    return line;
}

TEST(TwoLineElements, ReadsEveryFieldOfASet) {
    const host::Result<ElementSet> set =
        read_element_set("ISS (ZARYA)\n" + iss1 + "\n" + iss2 + "\n");
    ASSERT_TRUE(set) << set.reason();
    EXPECT_EQ(set->name, "ISS (ZARYA)");
    EXPECT_EQ(set->catalog_number, 25544);
    EXPECT_EQ(set->classification, 'U');
    EXPECT_EQ(set->designator, "98067A");
    EXPECT_EQ(set->epoch_year, 2008);
    EXPECT_DOUBLE_EQ(set->epoch_day, 264.51782528);
    // The number is kept as the line writes it, with no scaling.
    EXPECT_DOUBLE_EQ(set->mean_motion_dot, -0.00002182);
    EXPECT_DOUBLE_EQ(set->mean_motion_ddot, 0.0);
    // The field is packed, with the decimal point implied before the digits and the power of ten
    // at the end: -11606-4 is -0.11606e-4.
    EXPECT_DOUBLE_EQ(set->bstar, -0.11606e-4);
    // The line ends in 2927; the 7 is the checksum, which leaves 292.
    EXPECT_EQ(set->element_number, 292);
    EXPECT_DOUBLE_EQ(set->inclination, 51.6416);
    EXPECT_DOUBLE_EQ(set->raan, 247.4627);
    // Written as 0006703, with the decimal point implied in front.
    EXPECT_DOUBLE_EQ(set->eccentricity, 0.0006703);
    EXPECT_DOUBLE_EQ(set->arg_perigee, 130.5360);
    EXPECT_DOUBLE_EQ(set->mean_anomaly, 325.0288);
    // No blank parts the last fields of 15.72125391563537: eleven characters are the mean motion,
    // then comes the revolution number 56353, then the checksum 7.
    EXPECT_DOUBLE_EQ(set->mean_motion, 15.72125391);
    EXPECT_EQ(set->revolution, 56353);
}

TEST(TwoLineElements, TakesTheLayoutsInUse) {
    struct Case {
        const char* what;
        std::string text;
        const char* name;
    };
    // The 0 of the three-line form is a marker and must not end up in the name. Carriage returns
    // and trailing blanks have to go before the length is checked, since other text after column
    // 69 is refused.
    const Case cases[] = {
        {"two lines", iss1 + "\n" + iss2, ""},
        {"name line", "ISS\n" + iss1 + "\n" + iss2 + "\n", "ISS"},
        {"three-line form with 0", "0 ISS\n" + iss1 + "\n" + iss2 + "\n", "ISS"},
        {"CRLF and trailing spaces", "ISS  \r\n" + iss1 + "   \r\n" + iss2 + "\r\n", "ISS"},
        {"blank lines around", "\n\n" + iss1 + "\n\n" + iss2 + "\n\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const host::Result<ElementSet> set = read_element_set(c.text);
        ASSERT_TRUE(set) << set.reason();
        EXPECT_EQ(set->name, c.name);
        EXPECT_EQ(set->catalog_number, 25544);
    }
}

TEST(TwoLineElements, PackedFieldsAndYears) {
    struct Case {
        const char* packed;
        double value;
    };
    // Five digits follow an implied point, then a signed power of ten: " 14311-1" is 0.14311e-1,
    // or 0.014311, and "+10000+1" is 0.1e1, or 1.0. The leading sign may be a blank, a minus or a
    // plus.
    const Case packed[] = {
        {" 12345-3", 0.12345e-3}, {"-13525-3", -0.13525e-3}, {" 00000+0", 0.0},
        {" 14311-1", 0.014311},   {"+10000+1", 1.0},
    };
    for (const Case& c : packed) {
        SCOPED_TRACE(c.packed);
        // The drag term fills columns 54 to 61, so each text has eight characters.
        const host::Result<ElementSet> set = read_element_lines(edit(iss1, 54, c.packed), iss2);
        ASSERT_TRUE(set) << set.reason();
        EXPECT_NEAR(set->bstar, c.value, 1e-15);
    }
    // These are the two edges of the century window: 57 is read as 1957, and 56 as 2056, 99 years
    // later.
    const host::Result<ElementSet> y1957 = read_element_lines(edit(iss1, 19, "57"), iss2);
    const host::Result<ElementSet> y2056 = read_element_lines(edit(iss1, 19, "56"), iss2);
    ASSERT_TRUE(y1957 && y2056);
    EXPECT_EQ(y1957->epoch_year, 1957);
    EXPECT_EQ(y2056->epoch_year, 2056);
    // Day 366 only in a leap year (2008 is one, 2007 not).
    EXPECT_TRUE(read_element_lines(edit(iss1, 21, "366.50000000"), iss2));
    // The year is put in first, then the day, and each edit() makes the checksum right again, so
    // it is the day that gets refused.
    EXPECT_FALSE(read_element_lines(edit(edit(iss1, 19, "07"), 21, "366.50000000"), iss2));
}

// Each case spoils one field and keeps the checksum right. The place told is the first column of
// the field, even where the bad character stands further in: "2554X" goes wrong at column 7 but is
// told as column 3.
TEST(TwoLineElements, EveryBadFieldIsNamedByLineAndColumn) {
    struct Case {
        int line;
        std::size_t column;
        const char* text;
        const char* where;  // what the reason must begin with
    };
    const Case cases[] = {
        {1, 3, "2554X", "line 1, column 3:"},           // catalog number
        {2, 3, "25545", "line 2, column 3:"},           // catalog numbers differ
        {1, 8, "X", "line 1, column 8:"},               // classification
        {1, 19, "0X", "line 1, column 19:"},            // epoch year
        {1, 19, " 8", "line 1, column 19:"},            // epoch year not two digits
        {1, 21, "000.51782528", "line 1, column 21:"},  // day 0
        {1, 21, "367.51782528", "line 1, column 21:"},  // past the year's end
        {1, 21, "264.5178e528", "line 1, column 21:"},  // an exponent
        {1, 21, "   nan      ", "line 1, column 21:"},
        {1, 34, "-.0000x182", "line 1, column 34:"},  // mean motion's derivative
        {1, 34, "-.00.02182", "line 1, column 34:"},
        {1, 34, " 1.0000000", "line 1, column 34:"},
        {1, 45, " 0000a-0", "line 1, column 45:"},  // second derivative
        {1, 45, " 00000*0", "line 1, column 45:"},
        {1, 54, "-11606-X", "line 1, column 54:"},  // drag term
        {1, 54, "*11606-4", "line 1, column 54:"},
        {1, 63, "X", "line 1, column 63:"},       // ephemeris type
        {1, 65, " 29X", "line 1, column 65:"},    // element set number
        {2, 9, "180.0001", "line 2, column 9:"},  // inclination
        {2, 9, " -1.0000", "line 2, column 9:"},
        {2, 9, "  inf   ", "line 2, column 9:"},
        {2, 18, "360.0000", "line 2, column 18:"},  // node
        {2, 27, "00067 3", "line 2, column 27:"},   // eccentricity
        {2, 27, "-006703", "line 2, column 27:"},
        {2, 35, "1e0.5360", "line 2, column 35:"},     // argument of perigee
        {2, 44, "400.0288", "line 2, column 44:"},     // mean anomaly
        {2, 53, " 0.00000000", "line 2, column 53:"},  // mean motion
        {2, 53, "25.72125391", "line 2, column 53:"},
        {2, 53, "15.7212539.", "line 2, column 53:"},
        {2, 64, "5635x", "line 2, column 64:"},  // revolution number
        {1, 2, "X", "line 1, column 2:"},        // blanks between fields
        {2, 17, "X", "line 2, column 17:"},
        {1, 1, "3", "line 1, column 1:"},  // line numbers
        {2, 1, "1", "line 2, column 1:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.where) + " '" + c.text + "'");
        const std::string l1 = c.line == 1 ? edit(iss1, c.column, c.text) : iss1;
        const std::string l2 = c.line == 2 ? edit(iss2, c.column, c.text) : iss2;
        const host::Result<ElementSet> set = read_element_lines(l1, l2);
        ASSERT_FALSE(set);
        // A search backwards from position 0 can match at the start only, so this is a test of the
        // prefix. The colon ending each place keeps column 3 from matching column 34.
        EXPECT_EQ(set.reason().rfind(c.where, 0), 0u) << set.reason();
    }
}

TEST(TwoLineElements, FramingFaults) {
    std::string bad_sum = iss2;
    // The digit goes up by one, with 9 turning to 0, so it is still a digit but the wrong one: 7
    // becomes 8.
    bad_sum[68] = bad_sum[68] == '9' ? '0' : static_cast<char>(bad_sum[68] + 1);
    std::string control = iss1;
    // Index 40 is column 41, inside the field that begins at column 34. The checksum no longer
    // fits either, yet the reason must name column 41, so characters have to be checked before
    // sums and fields.
    control[40] = '\x01';
    struct Case {
        const char* what;
        std::string text;
        const char* reason;  // a part of it
    };
    const Case cases[] = {
        {"checksum", iss1 + "\n" + bad_sum, "line 2, column 69: checksum"},
        {"short line", iss1.substr(0, 60) + "\n" + iss2, "line 1, column 61:"},
        {"text after column 69", iss1 + "x\n" + iss2, "line 1, column 70:"},
        {"a control byte", control + "\n" + iss2, "line 1, column 41:"},
        {"lines swapped", iss2 + "\n" + iss1, "line 1, column 1:"},
        {"one line", iss1, "two lines"},
        {"nothing", "", "two lines"},
        {"four lines", "A\nB\n" + iss1 + "\n" + iss2, "more than three"},
        {"a name that is not text", "IS\x1bS\n" + iss1 + "\n" + iss2, "line 0: the name"},
        {"a name of 81 characters", std::string(81, 'N') + "\n" + iss1 + "\n" + iss2,
         "line 0: the name is longer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const host::Result<ElementSet> set = read_element_set(c.text);
        ASSERT_FALSE(set);
        EXPECT_NE(set.reason().find(c.reason), std::string::npos) << set.reason();
        // The reason is text the log can take as it is.
        for (const char ch : set.reason()) EXPECT_TRUE(ch >= ' ' && ch <= '~');
    }
}

// A second satellite, whose numbers are padded with blanks on the left: the inclination has one
// digit before the point and the revolution number has four digits, not five.
const std::string geo1 = "1 24208U 96044A   06177.04061740 -.00000094  00000-0  10000-3 0  1600";
const std::string geo2 = "2 24208   3.8536  80.0121 0026640 311.0977  48.3000  1.00778054 36119";

TEST(TwoLineElements, AFileOfSetsWithAndWithoutNames) {
    // The text mixes LF and CRLF endings, and a set without a name stands between two named ones.
    // The first and last sets are the same elements, and both must be kept.
    const std::string file = "ISS (ZARYA)\n" + iss1 + "\n" + iss2 + "\n\n" + geo1 + "\r\n" + geo2 +
                             "\r\n0 ISS again\n" + iss1 + "\n" + iss2 + "\n";
    const host::Result<std::vector<ElementSet>> sets = read_element_file(file);
    ASSERT_TRUE(sets) << sets.reason();
    ASSERT_EQ(sets->size(), 3u);
    EXPECT_EQ((*sets)[0].name, "ISS (ZARYA)");
    EXPECT_EQ((*sets)[1].name, "");
    EXPECT_EQ((*sets)[1].catalog_number, 24208);
    EXPECT_EQ((*sets)[2].name, "ISS again");
}

TEST(TwoLineElements, AFileFaultNamesTheLineOfTheFile) {
    const std::string bad_ecc = edit(geo2, 27, "00x6640");
    struct Case {
        const char* what;
        std::string text;
        const char* reason;  // what it must begin with
    };
    const Case cases[] = {
        {"a field of the second set",
         "ISS\n" + iss1 + "\n" + iss2 + "\n\nGEO\n" + geo1 + "\n" + bad_ecc + "\n",
         "line 7, column 27:"},
        {"a first line's field", iss1 + "\n" + iss2 + "\n" + edit(geo1, 8, "X") + "\n" + geo2,
         "line 3, column 8:"},
        {"a name with no set", iss1 + "\n" + iss2 + "\nLAST\n", "line 3: a name line"},
        {"two names", "A\nB\n" + iss1 + "\n" + iss2, "line 1: a name line"},
        {"a second line alone", iss2 + "\n" + iss1 + "\n" + iss2, "line 1: a set's second"},
        {"a first line at the end", iss1 + "\n" + iss2 + "\n" + iss1, "line 3: the set's second"},
        {"a first line before a name", iss1 + "\nNAME\n" + iss2, "line 2, column 5:"},
        {"nothing but blanks", "\n  \n", "no element set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const host::Result<std::vector<ElementSet>> sets = read_element_file(c.text);
        ASSERT_FALSE(sets);
        EXPECT_EQ(sets.reason().rfind(c.reason, 0), 0u) << sets.reason();
    }
}

TEST(TwoLineElements, ChecksumCountsDigitsAndMinusSigns) {
    // The first 68 columns of iss1 sum to 157, which gives 7. The check digit itself is left out;
    // with it the sum would be 164 and the result 4.
    EXPECT_EQ(element_line_checksum(iss1), 7);
    EXPECT_EQ(element_line_checksum(iss2), 7);
    // A minus counts as one: 1 + 1 + 2 + 1 is 5.
    EXPECT_EQ(element_line_checksum("1-2-"), 5);
    EXPECT_EQ(element_line_checksum("+ .x"), 0);
}

}  // namespace
}  // namespace pointing
