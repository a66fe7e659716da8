/*
 * Runs the field editor, the value selector and their number and choice helpers on a fake
 * platform, without a real keyboard or display. A test queues its keys first, then makes one call
 * that takes them from the queue, and afterwards compares the returned code, the text, the beeps,
 * the keys left unread and the cells on the screen. Nothing types while the call runs, so the
 * script itself has to hold the key that ends it. What a field looks like in the middle of an edit
 * comes from screens recorded at the waits for a key.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "screen_fixture.h"

namespace panel {
namespace {

using host::Key;
namespace keys = host::keys;

// The calls under test take the column before the row, while the fake screen's readers take the
// row first.
constexpr int field_col = 24, field_row = 8;
// A key with a scan code but no character; its zero must not be taken as typed text.
constexpr Key home{0, host::scan::home};

// A script of keys: typed characters and single presses.
struct Keys {
    // Returns the object itself so that calls chain. A chain begun on a temporary Keys() must be
    // copied within the same statement, as the case tables do; a reference kept to it would
    // dangle.
    Keys& type(std::string_view s) {
        for (char c : s) v.push_back(host::key_for_char(static_cast<std::uint8_t>(c)));
        return *this;
    }
    Keys& press(const Key& k, int times = 1) {
        for (int i = 0; i < times; ++i) v.push_back(k);
        return *this;
    }
    std::vector<Key> v;
};

// Checks the field as the call leaves it: black on light grey, padded with blanks and without a
// cursor. The text is cut to the width, so "AC" in three cells is compared as "AC ".
void expect_field_shows(const host::CellScreen& s, int width, const std::string& text,
                        const std::string& where) {
    const std::string padded = (text + std::string(20, ' ')).substr(0, width);
    EXPECT_EQ(s.text(field_row, field_col, width), padded) << where;
    for (int c = field_col; c < field_col + width; ++c)
        EXPECT_EQ(s.attr_at(field_row, c), 0x70) << where;
    // The neighbours must be untouched: with width 4 the field is columns 24 to 27, and columns 28
    // and 23 still hold the blank of an empty screen.
    EXPECT_EQ(s.at(field_row, field_col + width), host::make_cell(' ', 0x07)) << where;
    EXPECT_EQ(s.at(field_row, field_col - 1), host::make_cell(' ', 0x07)) << where;
    EXPECT_FALSE(s.cursor_visible) << where;
}

// Each script ends with the key that should end the edit. The code tells which it was: 1 for
// Enter, 2 for Esc, -1 for a key that ends the edit because the field type does not take it.
TEST(EditField, KeysEditTheTextAndTheEndingKeyGivesTheCode) {
    struct Case {
        const char* name;
        int type, width;
        std::string text;
        Keys keys;
        int code;
        std::string result;
        // A refused key beeps and leaves the edit running in types 2 and 3, but beeps and ends it
        // in types 5, 6 and 8. Types 1 and 7 end without a beep.
        int beeps;
    };
    // Typing overwrites the cell under the cursor, while Backspace and Del close the gap: from
    // ABC, two Rights and a Backspace take out B and leave AC. Types 4, 5 and 6 add their own
    // punctuation, so 123456 in type 5 fills five cells, gets a point in the sixth and ends as
    // 12345.6. In type 8 a digit on the first cell clears the rest: 12345 over 0500 gives 1, 12,
    // 123, 1234, and the 5 finds no cell. After a Right, 6 replaces only the second digit, giving
    // 0600.
    const std::vector<Case> cases = {
        {"enter without a change", 1, 4, "1200", Keys().press(keys::enter), 1, "1200", 0},
        {"enter drops trailing spaces", 1, 9, "AZIMUTH  ", Keys().press(keys::enter), 1, "AZIMUTH",
         0},
        {"esc discards the typing", 2, 6, "ABC  ", Keys().type("xy").press(keys::esc), 2, "ABC", 0},
        {"esc discards a type-8 entry", 8, 4, "0500", Keys().type("12").press(keys::esc), 2, "0500",
         0},
        {"keys past the last cell are ignored", 2, 3, "", Keys().type("abcd").press(keys::enter), 1,
         "ABC", 0},
        {"backspace on the first cell", 2, 3, "ABC",
         Keys().press(keys::backspace).press(keys::enter), 1, "ABC", 0},
        {"backspace takes out the character before", 2, 3, "ABC",
         Keys().press(keys::right, 2).press(keys::backspace).press(keys::enter), 1, "AC", 0},
        {"del on the last cell blanks it", 2, 3, "ABC",
         Keys().press(keys::right, 2).press(keys::del).press(keys::enter), 1, "AB", 0},
        {"del pulls the rest left", 2, 3, "ABC", Keys().press(keys::del).press(keys::enter), 1,
         "BC", 0},
        {"del then enter empties a one-cell field", 1, 1, "1",
         Keys().press(keys::del).press(keys::enter), 1, "", 0},
        {"left stops at the first cell", 2, 3, "ABC",
         Keys().press(keys::left).type("z").press(keys::enter), 1, "ZBC", 0},
        {"right stops at the last cell", 2, 3, "ABC",
         Keys().press(keys::right, 5).type("z").press(keys::enter), 1, "ABZ", 0},
        {"a letter ends a choice field", 1, 4, "1200", Keys().type("a"), -1, "1200", 0},
        {"any key ends a stepped field", 7, 3, "50", Keys().type("9"), -1, "50", 0},
        {"type 8 takes four digits, the first beginning a new number", 8, 4, "0500",
         Keys().type("12345").press(keys::enter), 1, "1234", 0},
        {"type 8 takes fewer digits", 8, 4, "0500", Keys().type("50").press(keys::enter), 1, "50",
         0},
        {"type 8 overwrites a digit past the first", 8, 4, "0500",
         Keys().press(keys::right).type("6").press(keys::enter), 1, "0600", 0},
        {"type 8 refuses a point", 8, 4, "0500", Keys().type("05."), -1, "0500", 1},
        {"type 8 letter", 8, 4, "0500", Keys().type("x"), -1, "0500", 1},
        {"type 8 letter after digits", 8, 4, "0500", Keys().type("1x"), -1, "0500", 1},
        {"type 2 upper-cases", 2, 3, "", Keys().type("ab").press(keys::enter), 1, "AB", 0},
        {"type 2 refuses codes above Z", 2, 3, "", Keys().type("a{b").press(keys::enter), 1, "AB",
         1},
        {"type 2 refuses a key without a character", 2, 3, "",
         Keys().press(home).type("a").press(keys::enter), 1, "A", 1},
        {"type 3 takes digits only", 3, 4, "", Keys().type("1x2").press(keys::enter), 1, "12", 1},
        {"type 4 puts a colon at the third cell", 4, 5, "", Keys().type("1234").press(keys::enter),
         1, "12:34", 0},
        {"type 5 puts a point at the sixth cell", 5, 8, "",
         Keys().type("123456").press(keys::enter), 1, "12345.6", 0},
        {"type 5 letter", 5, 8, "", Keys().type("1a"), -1, "", 1},
        {"type 6 first digit 5 to 7", 6, 4, "", Keys().type("4"), -1, "", 1},
        {"type 6 first digit not above 7", 6, 4, "", Keys().type("8"), -1, "", 1},
        {"type 6 puts a point at the second cell", 6, 4, "", Keys().type("512").press(keys::enter),
         1, "5.12", 0},
        {"type 1 key without a character", 1, 4, "2400", Keys().press(home), -1, "2400", 0},
    };
    for (const Case& c : cases) {
        host::testing::FakePlatform fp;
        Screen s{fp.platform};
        for (const Key& k : c.keys.v) fp.keys.press(k);
        std::string text = c.text;
        // No case expects 99, so a call that leaves the code unset fails.
        int code = 99;
        s.edit_field(field_col, field_row, c.width, c.type, text, code);
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_EQ(text, c.result) << c.name;
        EXPECT_EQ(fp.speaker.beeps, c.beeps) << c.name;
        // A key left over means that the edit ended before the last key of the script.
        EXPECT_EQ(fp.keys.pending(), 0u) << c.name;
        // Esc must also restore the screen: x and y over ABC show XYC, and after Esc the field
        // shows ABC again.
        expect_field_shows(fp.screen, c.width, c.result, c.name);
    }
}

// Space ends the field with code 11 instead of being typed into it.
TEST(EditField, EndingKeysAndWhetherTheyKeepTheEdit) {
    struct Case {
        Key key;
        int code;
        // Enter, Space and Tab keep the typing; with the other keys here the text comes back as it
        // went in.
        bool keeps;
    };
    for (const Case& c : std::vector<Case>{
             {keys::enter, 1, true},
             {keys::esc, 2, false},
             {keys::down, 3, false},
             {keys::up, 4, false},
             {keys::pgdn, 5, false},
             {keys::pgup, 6, false},
             {keys::f2, 7, false},
             {keys::f3, 8, false},
             {keys::space, 11, true},
             {keys::tab, 12, true},
         }) {
        host::testing::FakePlatform fp;
        Screen s{fp.platform};
        // Type 2 turns the x into X and puts it over the A, so a kept edit reads XBC.
        fp.keys.type("x").press(c.key);
        std::string text = "ABC";
        int code = 0;
        s.edit_field(field_col, field_row, 3, 2, text, code);
        EXPECT_EQ(code, c.code) << int(c.key.ascii) << "/" << int(c.key.scan);
        EXPECT_EQ(text, c.keeps ? "XBC" : "ABC") << c.code;
    }
}

// A screen is recorded at each wait, so waits[i] shows the field after i keys: four digits and
// Enter make five waits.
TEST(EditField, ShowsTheTextAndTheCursorWhileEditing) {
    host::testing::FakePlatform fp;
    Screen s{fp.platform};
    testing::PresentedScreens presented(fp);
    fp.keys.type("1234").press(keys::enter);
    std::string text = "0500";
    int code = 0;
    s.edit_field(field_col, field_row, 4, 8, text, code);
    const auto waits = presented.at_key_waits();
    ASSERT_EQ(waits.size(), 5u);
    // Untouched, the text is yellow; once edited it is black. The first digit begins a new
    // number: the rest of the field is blank.
    EXPECT_EQ(waits[0].text(field_row, field_col, 4), "0500");
    // The high half of the attribute is the background, light grey in both states; the low half is
    // E for yellow and 0 for black.
    EXPECT_EQ(waits[0].attr_at(field_row, field_col), 0x7E);
    EXPECT_EQ(waits[1].text(field_row, field_col, 4), "1   ");
    EXPECT_EQ(waits[1].attr_at(field_row, field_col), 0x70);
    EXPECT_EQ(waits[3].text(field_row, field_col, 4), "123 ");
    const std::vector<int> cursor_cols = {24, 25, 26, 27};
    // The cursor stands where the next digit will go: column 24 at first, 25 after the 1, and 27
    // after the 3.
    for (std::size_t i = 0; i < cursor_cols.size(); ++i) {
        EXPECT_TRUE(waits[i].cursor_visible) << i;
        EXPECT_EQ(waits[i].cursor_row, field_row) << i;
        EXPECT_EQ(waits[i].cursor_col, cursor_cols[i]) << i;
    }
    // The fourth digit filled the field: no cursor beyond the last cell.
    EXPECT_FALSE(waits[4].cursor_visible);
    EXPECT_EQ(waits[4].text(field_row, field_col, 4), "1234");
    EXPECT_EQ(text, "1234");
}

// Only the display is cut to the width. Enter without a change gives back all six characters, so a
// long value does not lose its end by passing through the field.
TEST(EditField, TextLongerThanTheFieldStaysInsideIt) {
    host::testing::FakePlatform fp;
    Screen s{fp.platform};
    testing::PresentedScreens presented(fp);
    fp.keys.press(keys::enter);
    std::string text = "123456";
    int code = 0;
    s.edit_field(field_col, field_row, 4, 2, text, code);
    ASSERT_EQ(presented.at_key_waits().size(), 1u);
    // Reads two cells more than the field has, to show that 5 and 6 did not spill over its edge.
    EXPECT_EQ(presented.at_key_waits()[0].text(field_row, field_col, 6), "1234  ");
    EXPECT_EQ(text, "123456");
    expect_field_shows(fp.screen, 4, "1234", "after");
}

TEST(EditField, FieldIsAtItsScreenPositionWhateverTheConsoleAreaIs) {
    host::testing::FakePlatform fp;
    Screen s{fp.platform};
    // The area covers rows 11 to 15 and the field is on row 8, above it. Positions counted from
    // the area's corner would put the field elsewhere.
    fp.console.window(1, 11, 80, 15);
    fp.keys.type("7").press(keys::enter);
    std::string text = "123";
    int code = 0;
    s.edit_field(field_col, field_row, 3, 3, text, code);
    EXPECT_EQ(text, "723");
    expect_field_shows(fp.screen, 3, "723", "after");
}

// The fields of the configuration screen: port, data rate, address, jog duration.
const ChoiceTable config_choices{
    {"1", "2"}, {"1200", "2400", "4800", "9600"}, {"49", "111"}, {"0010", "1000"}};

// Up and Down change the text and the edit goes on. A choice field steps from choice 1 whatever
// its text was: from 9600 the first Up gives choice 2, 2400, and the first Down wraps to choice 4,
// 9600. A stepped field starts from its text: address 50 goes to 51 or 49, and 111 wraps to 49.
// The jog duration moves by 10.
TEST(SelectValue, ArrowsStepThroughChoicesAndNumbers) {
    struct Case {
        const char* name;
        // field is the group in the table, counted from 1. count is 4 for the data rates; a
        // stepped field has 2 entries, its lowest and highest value.
        int type, width, field, count;
        std::string text;
        Keys keys;
        int code;
        std::string result;
        // A letter in the address field ends the call with -1, so the Enter after it stays unread.
        // In a choice field the letter only starts the edit again, and Enter is taken.
        std::size_t unread;
    };
    // A step is already in the text when the next edit begins, so Esc after an Up returns 0510,
    // not 0500. A typed jog value is padded to four digits only within the range: 20 becomes 0020,
    // but 5 comes back as typed with code 1, so the caller still has to check the range.
    const std::vector<Case> cases = {
        {"first up from 9600 is choice 2", 1, 4, 2, 4, "9600",
         Keys().press(keys::up).press(keys::enter), 1, "2400", 0},
        {"first down is the last choice", 1, 4, 2, 4, "9600",
         Keys().press(keys::down).press(keys::enter), 1, "9600", 0},
        {"up wraps to choice 1", 1, 4, 2, 4, "1200", Keys().press(keys::up, 4).press(keys::enter),
         1, "1200", 0},
        {"down twice", 1, 4, 2, 4, "1200", Keys().press(keys::down, 2).press(keys::enter), 1,
         "4800", 0},
        {"a letter edits again, text unchanged", 1, 4, 2, 4, "9600",
         Keys().type("a").press(keys::enter), 1, "9600", 0},
        {"tab edits again", 1, 4, 2, 4, "9600", Keys().press(keys::tab).press(keys::esc), 2, "9600",
         0},
        {"space returns", 1, 1, 1, 2, "1", Keys().press(keys::up).press(keys::space), 11, "2", 0},
        {"address down from the lowest", 7, 3, 3, 2, "49",
         Keys().press(keys::down).press(keys::enter), 1, "111", 0},
        {"address up from the highest", 7, 3, 3, 2, "111",
         Keys().press(keys::up).press(keys::enter), 1, "49", 0},
        {"address up by one", 7, 3, 3, 2, "50", Keys().press(keys::up).press(keys::enter), 1, "51",
         0},
        {"address down to the lowest", 7, 3, 3, 2, "50",
         Keys().press(keys::down).press(keys::enter), 1, "49", 0},
        {"address up, up, down", 7, 3, 3, 2, "50",
         Keys().press(keys::up, 2).press(keys::down).press(keys::enter), 1, "51", 0},
        {"a letter ends a stepped field", 7, 3, 3, 2, "50", Keys().type("a").press(keys::enter), -1,
         "50", 1},
        {"jog down by ten", 8, 4, 4, 2, "0500", Keys().press(keys::down).press(keys::enter), 1,
         "0490", 0},
        {"jog down to the lowest", 8, 4, 4, 2, "0020", Keys().press(keys::down).press(keys::enter),
         1, "0010", 0},
        {"jog down from the lowest", 8, 4, 4, 2, "0010",
         Keys().press(keys::down).press(keys::enter), 1, "1000", 0},
        {"jog up from the highest", 8, 4, 4, 2, "1000", Keys().press(keys::up).press(keys::enter),
         1, "0010", 0},
        {"jog keeps its offset from the step", 8, 4, 4, 2, "0505",
         Keys().press(keys::up).press(keys::enter), 1, "0515", 0},
        {"jog typed comes back as four digits", 8, 4, 4, 2, "0100",
         Keys().type("500").press(keys::enter), 1, "0500", 0},
        {"jog typed and ended by space", 8, 4, 4, 2, "0100", Keys().type("20").press(keys::space),
         11, "0020", 0},
        {"jog typed above the range comes back as typed", 8, 4, 4, 2, "0500",
         Keys().type("1234").press(keys::enter), 1, "1234", 0},
        {"jog typed below the range comes back as typed", 8, 4, 4, 2, "0500",
         Keys().type("5").press(keys::enter), 1, "5", 0},
        {"jog esc", 8, 4, 4, 2, "0500", Keys().press(keys::up).press(keys::esc), 2, "0510", 0},
    };
    for (const Case& c : cases) {
        host::testing::FakePlatform fp;
        Screen s{fp.platform};
        for (const Key& k : c.keys.v) fp.keys.press(k);
        std::string text = c.text;
        int code = 99;
        s.select_value(field_col, field_row, c.width, c.type, text, config_choices, c.count, code,
                       c.field);
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_EQ(text, c.result) << c.name;
        EXPECT_EQ(fp.keys.pending(), c.unread) << c.name;
        expect_field_shows(fp.screen, c.width, c.result, c.name);
    }
}

// A stepped field that holds no whole number within its range (a file edited by hand) steps to
// an end of the range: Up to the lowest, Down to the highest; never to a number outside it.
TEST(SelectValue, AStepFromOutsideTheRangeStartsAtAnEnd) {
    struct Case {
        int type, width, field;
        std::string text;
        Key key;
        std::string result;
    };
    // Blanks around a number do no harm: " 50 " steps to 51. A value inside the range need not be
    // a multiple of the step, so 0015 goes to 0025 and not to an end.
    const std::vector<Case> cases = {
        {7, 3, 3, "zz", keys::up, "49"},      {7, 3, 3, "zz", keys::down, "111"},
        {7, 3, 3, "-49", keys::up, "49"},     {7, 3, 3, "-49", keys::down, "111"},
        {7, 3, 3, "12345", keys::up, "49"},   {7, 3, 3, "12345", keys::down, "111"},
        {7, 3, 3, "48", keys::up, "49"},      {7, 3, 3, "112", keys::down, "111"},
        {7, 3, 3, "50.5", keys::up, "49"},    {7, 3, 3, "", keys::up, "49"},
        {8, 4, 4, "99999", keys::up, "0010"}, {8, 4, 4, "99999", keys::down, "1000"},
        {8, 4, 4, "05.0", keys::up, "0010"},  {8, 4, 4, "0005", keys::down, "1000"},
        {8, 4, 4, "1010", keys::up, "0010"},  {8, 4, 4, "-0500", keys::down, "1000"},
        {7, 3, 3, " 50 ", keys::up, "51"},    {8, 4, 4, "0015", keys::up, "0025"},
    };
    for (const Case& c : cases) {
        const std::string name = c.text + (c.key == keys::up ? " up" : " down");
        host::testing::FakePlatform fp;
        Screen s{fp.platform};
        fp.keys.press(c.key).press(keys::enter);
        std::string text = c.text;
        int code = 99;
        s.select_value(field_col, field_row, c.width, c.type, text, config_choices, 2, code,
                       c.field);
        EXPECT_EQ(code, 1) << name;
        EXPECT_EQ(text, c.result) << name;
        expect_field_shows(fp.screen, c.width, c.result, name);
    }
}

// Blanks at the ends are ignored, but a sign, a point, a letter or an inner blank spoils the whole
// text. Digits too many for a long give no value rather than a wrapped one, and nullopt keeps an
// empty text apart from a real 0.
TEST(NumberText, AWholeNumberIsDigitsAndNothingElse) {
    struct Case {
        const char* text;
        std::optional<long> v;
    };
    for (const Case& c : std::vector<Case>{{"49", 49},
                                           {" 0500 ", 500},
                                           {"0", 0},
                                           {"", std::nullopt},
                                           {"  ", std::nullopt},
                                           {"zz", std::nullopt},
                                           {"-49", std::nullopt},
                                           {"+49", std::nullopt},
                                           {"50.5", std::nullopt},
                                           {"05.0", std::nullopt},
                                           {"12x", std::nullopt},
                                           {"1 2", std::nullopt},
                                           {"99999999999999999999999", std::nullopt}}) {
        EXPECT_EQ(whole_number(c.text), c.v) << c.text;
    }
}

// Neither a blank nor a minus comes before the digits: -3 gives 3, so a caller that needs the sign
// has to keep it itself.
TEST(NumberText, DigitsWithoutTheSignPosition) {
    struct Case {
        double v;
        const char* text;
    };
    for (const Case& c : std::vector<Case>{
             {49, "49"}, {1000, "1000"}, {0, "0"}, {111, "111"}, {-3, "3"}, {22.5, "22.5"}}) {
        EXPECT_EQ(number_digits(c.v), c.text) << c.v;
    }
}

// Unlike whole_number, this reads the number at the start and ignores the rest: 49x is 49 and
// 1.2.3 is 1.2. Without a number it gives 0, which cannot be told from a text of 0.
TEST(NumberText, ValueOfATextReadsAsFarAsItIsANumber) {
    struct Case {
        const char* text;
        double v;
    };
    for (const Case& c : std::vector<Case>{{"0500", 500},
                                           {"  50", 50},
                                           {"12.3", 12.3},
                                           {"49x", 49},
                                           {"", 0},
                                           {"   ", 0},
                                           {"abc", 0},
                                           {"-7", -7},
                                           {"1.2.3", 1.2},
                                           {".", 0}}) {
        EXPECT_DOUBLE_EQ(numeric_value(c.text), c.v) << c.text;
    }
}

// Reading takes the choice first and then the field, both counted from 1: t(2, 1) is the second
// choice of the first field, V.
TEST(ChoiceTableTest, ChoicesOutsideTheTableReadEmpty) {
    ChoiceTable t{{"H", "V"}, {"AZIMUTH  ", "ELEVATION"}};
    EXPECT_EQ(t(2, 1), "V");
    EXPECT_EQ(t(1, 2), "AZIMUTH  ");
    EXPECT_EQ(t(3, 1), "");
    EXPECT_EQ(t(0, 1), "");
    EXPECT_EQ(t(1, 3), "");
    // Writing past the end enlarges the table; the choices not set still read empty. An index of 0
    // reads empty too, but writing to it throws.
    t.set(4, 3, "X");
    EXPECT_EQ(t(4, 3), "X");
    EXPECT_EQ(t(1, 3), "");
    EXPECT_THROW(t.set(0, 1, "Y"), ScreenError);
}

}  // namespace
}  // namespace panel
