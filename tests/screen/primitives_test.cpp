/*
 * Drives the cell-level drawing calls of a Screen and reads the results back from the fake
 * platform's screen of 25 rows by 80 columns. Rows and columns count from 1, and a cell pairs a
 * character byte with an attribute byte. Tests that must notice unwanted writes lay down a pattern
 * first or look at the cells bordering the written area. Several cases cross column 80, because
 * text and rectangles alike carry on in the next row.
 */
#include <gtest/gtest.h>

#include <vector>

#include "screen_fixture.h"

namespace panel {
namespace {

using host::make_cell;
using PrimitivesTest = testing::ScreenTest;

// The background fills the high four bits and the low four bits of the foreground go below it; a
// foreground of 16 or more also sets bit 7. So 16 + 4 on 7 gives 0x80 + 0x70 + 0x04 = 0xF4.
TEST(MakeAttr, BuildsTheAttributeByte) {
    struct Case {
        int fg, bg, attr;
    };
    for (const Case& c : std::vector<Case>{
             {0, 7, 0x70},       // the panel's windows
             {14, 7, 0x7E},      // yellow on light grey
             {16, 7, 0xF0},      // blinking black on light grey
             {16 + 4, 7, 0xF4},  // blinking red
             {15, 0, 0x0F},      // white on black
             {colour::blue, 7, 0x71},
         }) {
        EXPECT_EQ(make_attr(c.fg, c.bg), c.attr) << c.fg << " on " << c.bg;
    }
}

TEST_F(PrimitivesTest, EmptyTextWritesNothing) {
    fill_pattern();
    const auto before = p.screen.cells();
    scr.QPRINT(3, 5, "", 0x70);
    scr.QPRINTC(3, 1, 80, "", 0x70);
    EXPECT_EQ(p.screen.cells(), before);
}

TEST_F(PrimitivesTest, LongTextRunsOnIntoTheNextRow) {
    scr.QPRINT(3, 78, "ABCDE", 0x1E);
    EXPECT_EQ(p.screen.text(3, 78, 3), "ABC");
    EXPECT_EQ(p.screen.text(4, 1, 2), "DE");
    EXPECT_EQ(p.screen.at(4, 2), make_cell('E', 0x1E));
    EXPECT_EQ(p.screen.at(4, 3), make_cell(' ', host::default_attr));
    EXPECT_EQ(p.screen.at(3, 77), make_cell(' ', host::default_attr));
}

TEST_F(PrimitivesTest, TextPastTheLastCellIsDropped) {
    scr.QPRINT(25, 79, "XYZW", 0x70);
    EXPECT_EQ(p.screen.text(25, 79, 2), "XY");
    EXPECT_EQ(p.screen.text(1, 1, 2), "  ");  // nothing wrapped round to the top
}

TEST_F(PrimitivesTest, BytesAreWrittenAsGlyphs) {
    // The explicit length of 6 keeps the trailing zero byte in the view; built from the bare
    // literal, the view would end before it. The line feed is the fifth byte, hence column 5.
    scr.QPRINT(1, 1, std::string_view("\x1b[2J\n\0", 6), 0x70);
    EXPECT_EQ(p.screen.at(1, 1), make_cell(0x1B, 0x70));
    EXPECT_EQ(p.screen.at(1, 5), make_cell('\n', 0x70));
    EXPECT_EQ(p.screen.at(1, 6), make_cell(0, 0x70));
    EXPECT_EQ(p.screen.cursor_col, 1);  // the text cursor is not involved
}

TEST_F(PrimitivesTest, CentredTextStartsAtTheMidpointLessHalfItsLength) {
    struct Case {
        int left, right;
        std::string_view text;
        int first_column;
    };
    // For SatList the midpoint is (62 + 76) / 2 = 69, less 7 / 2 = 3, which gives 66. Both
    // divisions drop the remainder, so X between 1 and 80 starts at 40 - 0 = 40.
    for (const Case& c : std::vector<Case>{
             {62, 76, "SatList", 66},              // odd length: columns 66 to 72
             {62, 76, "ABCD", 67},                 // even length
             {1, 76, "MX8100 Control Panel", 28},  // 20 characters
             {1, 80, "X", 40},
         }) {
        p.screen.clear();
        scr.QPRINTC(5, c.left, c.right, c.text, 0x70);
        const int len = static_cast<int>(c.text.size());
        EXPECT_EQ(p.screen.text(5, c.first_column, len), c.text) << c.text;
        EXPECT_EQ(p.screen.char_at(5, c.first_column - 1), ' ') << c.text;
        EXPECT_EQ(p.screen.char_at(5, c.first_column + len), ' ') << c.text;
    }
}

TEST_F(PrimitivesTest, FillWritesExactlyTheRectangleWithTheLowBytes) {
    scr.QFILL(3, 10, 2, 4, 0x141, 0x1F2);  // only the low bytes count: 'A' on 0xF2
    for (int r = 2; r <= 5; ++r) {
        for (int c = 9; c <= 14; ++c) {
            const bool inside = r >= 3 && r <= 4 && c >= 10 && c <= 13;
            EXPECT_EQ(p.screen.at(r, c), inside ? make_cell('A', 0xF2) : make_cell(' ', 0x07))
                << r << "," << c;
        }
    }
}

TEST_F(PrimitivesTest, EachRowOfARectangleStartsOneScreenRowFurtherOn) {
    // The two rows start 80 cells apart: the first covers 1,79 to 2,2 and the second 2,79 to 3,2,
    // so column 3 of both lower rows must stay blank.
    scr.QFILL(1, 79, 2, 4, '#', 0x70);
    for (auto [r, c] : std::vector<std::pair<int, int>>{
             {1, 79}, {1, 80}, {2, 1}, {2, 2}, {2, 79}, {2, 80}, {3, 1}, {3, 2}})
        EXPECT_EQ(p.screen.char_at(r, c), '#') << r << "," << c;
    EXPECT_EQ(p.screen.char_at(2, 3), ' ');
    EXPECT_EQ(p.screen.char_at(3, 3), ' ');
}

TEST_F(PrimitivesTest, RecolouringKeepsEveryCharacter) {
    scr.draw_frame(2, 2, 4, 6, 0x70, frame::single);
    scr.QPRINT(3, 3, "ab", 0x70);
    const auto before = p.screen.cells();
    scr.QATTR(2, 2, 4, 6, 0x4E);
    for (int r = 1; r <= 6; ++r) {
        for (int c = 1; c <= 8; ++c) {
            const bool inside = r >= 2 && r <= 5 && c >= 2 && c <= 7;
            const host::Cell was = before[host::CellScreen::index_of(r, c)];
            EXPECT_EQ(p.screen.char_at(r, c), host::cell_char(was)) << r << "," << c;
            EXPECT_EQ(p.screen.attr_at(r, c), inside ? 0x4E : host::cell_attr(was))
                << r << "," << c;
        }
    }
}

TEST_F(PrimitivesTest, SaveAndRestoreBringBackCellsExactly) {
    fill_pattern();
    const auto original = p.screen.cells();
    std::vector<host::Cell> buffer(3 * 7);
    scr.QSAVE(10, 75, 3, 7, buffer);  // runs on past column 80 like every rectangle
    // Row by row, each row from left to right, no gap between rows.
    EXPECT_EQ(buffer[0], original[host::CellScreen::index_of(10, 75)]);
    // Six of the seven cells in a row reach column 80 and the seventh falls in column 1 of the
    // next row, so indexes 6 and 20 are the wrapped ends of the first and last rows.
    EXPECT_EQ(buffer[6], original[host::CellScreen::index_of(11, 1)]);
    EXPECT_EQ(buffer[7], original[host::CellScreen::index_of(11, 75)]);
    EXPECT_EQ(buffer[20], original[host::CellScreen::index_of(13, 1)]);

    // With the whole screen overwritten, the old contents can come back only from the buffer, and
    // cells outside the rectangle must still hold the x.
    scr.QFILL(1, 1, 25, 80, 'x', 0x12);
    scr.QREST(10, 75, 3, 7, buffer);
    for (int i = 0; i < host::screen_cells; ++i) {
        const int row = i / 80 + 1, col = i % 80 + 1;
        const bool saved =
            (row >= 10 && row <= 12 && col >= 75) || (row >= 11 && row <= 13 && col == 1);
        EXPECT_EQ(p.screen.at_index(i), saved ? original[i] : make_cell('x', 0x12)) << i;
    }
}

TEST_F(PrimitivesTest, SaveNeverWritesPastItsBuffer) {
    // The rectangle has 9 cells but the span offers 4, so the save has to stop at the span's size;
    // element 4 keeping 0xABCD shows that it did.
    std::vector<host::Cell> storage(10, 0xABCD);
    scr.QSAVE(1, 1, 3, 3, std::span<host::Cell>(storage).first(4));
    EXPECT_EQ(storage[3], make_cell(' ', 0x07));
    EXPECT_EQ(storage[4], 0xABCD);
}

}  // namespace
}  // namespace panel
