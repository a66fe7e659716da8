// A small screen built from the toolkit, to look at on a terminal: a message window, a framed
// main window with a menu bar, a list of names and a field to edit. "Exit" closes both windows
// and ends the program.
#include <string>
#include <vector>

#include "ctlpanel/screen/screen.h"
#include "host/term/real_platform.h"

namespace {

// Opens a message window and a main window, then loops on the menu bar until the last entry is
// chosen, and closes both. The order of these entries is a contract with run_demo, which branches
// on the index in choice: 0 opens the list, 1 edits the field, anything else ends the loop. main
// passes run_demo to run_on_terminal, which supplies the platform it draws on.
const std::vector<panel::MenuItem> demo_menu = {
    {"List", "Pick a satellite from the list ", 'L'},
    {"Field", "Edit the jog duration         ", 'F'},
    {"Exit", "Close the windows and end      ", 'E'},
};

int run_demo(host::Platform& platform) {
    panel::Screen scr(platform);
    using panel::make_attr;
    const int panel_attr = make_attr(panel::colour::black, panel::colour::light_grey);

    scr.open_window(19, 1, 7, 76, panel_attr, panel::frame::single, 0, 1);
    // print_at names no window, so both lines are printed before the main window is opened.
    scr.print_at(1, 3, "Left/Right and Enter, or a hot key, on the menu bar.");
    scr.print_at(2, 3, "In the list: Up/Down, Enter or Esc. In the field: digits, Up/Down.");

    scr.open_window(1, 1, 18, 76, panel_attr, panel::frame::single, 0, 1);
    scr.draw_frame(1, 1, 18, 42, panel_attr, panel::frame::single);
    scr.window_title(1, "Toolkit Demo");
    // One joint, 40 dashes and one joint make 42 cells, the width given to the frame above, so the
    // ends fall on its sides.
    const std::string separator = "\xC3" + std::string(40, '\xC4') + "\xB4";
    scr.QPRINT(4, 1, separator, panel_attr);
    scr.print_at(7, 3, "   Satellite:");
    scr.print_at(9, 3, "Jog Duration:");
    const int grey = make_attr(panel::colour::dark_grey, panel::colour::light_grey);
    scr.draw_box(1, 62, 13, 15, grey, panel::frame::single);
    scr.QPRINT(1, 66, "SatList", grey);

    std::vector<std::string> names = {"",        "ASTRA 1",  "HOTBIRD",  "GALAXY 3", "SATCOM 4",
                                      "TELSTAR", "INTELSAT", "EUTELSAT", "ANIK E1",  "SPACENET",
                                      "GSTAR 2", "ASC 1",    "SBS 5"};
    // Selections count from 1: names[0] is only a filler, and 13 strings give a count of 12.
    const int count = static_cast<int>(names.size()) - 1;
    const panel::ChoiceTable jog_limits{{"0010", "1000"}};
    // Four digits, like both limits and the width of 4 given to select_value.
    std::string jog = "0500";
    scr.print_at(9, 18, jog);

    int choice = 0;
    for (;;) {
        scr.menu_bar_select(demo_menu, 2, 3, choice, 2);
        if (choice == 0) {
            int selection = 1;
            scr.select_from_list(1, 62, 10, 15, panel::colour::blue, panel::colour::light_grey,
                                 panel::colour::red, panel::colour::light_grey,
                                 panel::frame::single, 0, 1, "SatList", names, count, selection);
            // Blanks the old name first; otherwise "ASC 1" written over "INTELSAT" would leave
            // "SAT" behind it. With no selection the place stays empty.
            scr.print_at(7, 18, std::string(10, ' '));
            if (selection > 0) scr.print_at(7, 18, names[selection]);
        } else if (choice == 1) {
            int code = 0;
            scr.select_value(19, 10, 4, panel::field_type::number_by_10, jog, jog_limits, 2, code,
                             1);
        } else {
            break;
        }
    }
    // One close for each of the two open_window calls.
    scr.close_window();
    scr.close_window();
    return 0;
}

}  // namespace

int main() {
    return host::run_on_terminal(host::Terminal::Options{}, run_demo);
}
