/*
 * Draws the antenna jog box through three calls: opening prints the labels and colours the box,
 * highlighting recolours one key's cells, and closing greys it. Text goes to print_at in
 * main-window positions, while QATTR takes screen positions, one higher in row and column.
 */
#include "ctlpanel/link/jog_box.h"

#include <array>
#include <string>

namespace panel {
namespace {

constexpr int origin_row = 1;
constexpr int origin_column = 42;
constexpr int highlight_width = 5;
// The box: screen rows 1 to 13, columns 43 to 61.
constexpr int box_row = 1, box_column = 43, box_height = 13, box_width = 19;

// Across the box, meeting its left and right edges.
std::string separator() {
    // 17 dashes and two end pieces make 19 cells, the box width; printed at window column 42 they
    // start on screen column 43, the left edge.
    return "\xC3" + std::string(17, '\xC4') + "\xB4";
}

}  // namespace

void JogBox::open() {
    struct Label {
        int row, column;  // main window
        std::string text;
    };
    const std::array<Label, 17> labels = {{
        {1, 49, "AZ/EL"},
        {2, 42, separator()},
        {4, 51, "\x18"},
        {5, 49, "\x1B"},
        {5, 53, "\x1A"},
        {6, 51, "\x19"},
        {3, 49, "RAISE"},
        {5, 45, "WEST"},
        {5, 54, "EAST"},
        {7, 49, "LOWER"},
        {8, 42, separator()},
        {9, 50, "POL"},
        {10, 42, separator()},
        {11, 50, "<"},
        {11, 52, ">"},
        {11, 46, "CCW"},
        {11, 54, "CW"},
    }};
    for (const Label& l : labels) screen_.print_at(l.row, l.column, l.text);
    screen_.QATTR(box_row, box_column, box_height, box_width, jog_normal_attr);
}

// Place {3, 8} gives screen row 4, column 50, which is where "RAISE" at window position 3, 49
// begins.
void JogBox::highlight(JogPlace place, bool on) {
    screen_.QATTR(place.row + origin_row, place.column + origin_column, 1, highlight_width,
                  on ? jog_highlight_attr : jog_normal_attr);
}

void JogBox::close() {
    // Foreground and background are equal in 0x77, so the old labels vanish before the frame is
    // redrawn.
    screen_.QATTR(box_row, box_column, box_height, box_width, jog_blank_attr);
    screen_.draw_box(box_row, box_column, box_height, box_width, jog_grey_attr, frame::single);
    screen_.print_at(0, 46, "Antenna Jog");
    screen_.QATTR(box_row, box_column, box_height, box_width, jog_grey_attr);
}

}  // namespace panel
