// The main screen: the message window at the bottom and the main window above it.
#include <string>

#include "ctlpanel/main/control_panel.h"

namespace panel {
namespace {

constexpr int panel_attr = 0x70;  // black on light grey
constexpr int boxes_attr = 0x78;  // dark grey on light grey

// A line across a frame, joining it at both ends.
std::string separator(int width) {
    return "\xC3" + std::string(static_cast<std::size_t>(width - 2), '\xC4') + "\xB4";
}

}  // namespace

void ControlPanel::open_message_window() {
    try {
        read_messages();
    } catch (const PanelError& e) {
        link_.trace_error(e);
        message_failure_ = e;
        // A missing file is the usual case, told by the pop-up; a refused one needs words.
        if (e.number() != error_number::file_not_found) message_problem_ = e.reason();
    }
    show_messages();
}

void ControlPanel::read_messages() {
    messages = {};
    messages = parse_messages(read_whole_file(files_.messages));
}

void ControlPanel::show_messages() {
    screen_.open_window(19, 1, 7, 76, panel_attr, frame::single, 0, 1);
    // Screen row 19 + i from column 4, cut at the window's right frame. Written into cells,
    // so that a control byte in the file shows as its glyph.
    for (int i = 1; i <= message_count; ++i)
        screen_.print_at(
            i, 3,
            std::string_view(messages[static_cast<std::size_t>(i)]).substr(0, message_columns));
}

void ControlPanel::draw_main_screen() {
    screen_.open_window(1, 1, 18, 76, panel_attr, frame::single, 0, 1);
    screen_.draw_frame(1, 1, 18, 42, panel_attr, frame::single);
    screen_.window_title(1, "MX8100 Control Panel");
    for (int row : {4, 7, 13}) screen_.QPRINT(row, 1, separator(42), panel_attr);

    struct Caption {
        int row, column;
        std::string_view text;
    };
    static constexpr Caption captions[] = {
        {8, 19, "POSITION"},      {8, 30, "STATUS"},        {9, 4, "   Satellite:"},
        {10, 4, "     Azimuth:"}, {11, 4, "   Elevation:"}, {12, 4, "Polarization:"},
        {14, 4, "Jog Duration:"}, {15, 4, "     AutoPol:"}, {16, 4, "  Controller:"},
    };
    for (const Caption& c : captions) screen_.print_at(c.row - 1, c.column - 1, c.text);

    screen_.draw_frame(14, 43, 5, 34, panel_attr, frame::single);  // the report box
    screen_.draw_box(1, 43, 13, 19, boxes_attr, frame::single);    // the jog box
    screen_.QPRINT(1, 47, "Antenna Jog", boxes_attr);
    screen_.draw_box(1, 62, 13, 15, boxes_attr, frame::single);  // the satellite box
    screen_.QPRINT(1, 66, "SatList", boxes_attr);
    screen_.QATTR(1, 43, 13, 31, boxes_attr);
}

}  // namespace panel
