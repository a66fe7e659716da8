// The operator dialogs of the menu on the main screen's two dialog lines (screen rows 5 and
// 6 from column 4): Move, Jog, Polar and Reset.
#include <string>

#include "ctlpanel/main/control_panel.h"

namespace panel {
namespace {

// Both prompts that choose_value follows are 21 characters long ("SELECT POLARIZATION: " and the
// indented "SELECT AXIS: "). Printed from column 4 they end at column 24, so the value starts
// right after them at 25.
constexpr int choice_column = 25;  // the value chosen on dialog line 2
constexpr int choice_row = 6;
constexpr int pol_field = 1, axis_field = 2;

// A text of spaces only comes back empty: nothing is found, and npos + 1 wraps to 0, so the erase
// starts at the first character.
std::string without_trailing_spaces(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// The commands of the fields' own texts (choose_value returns no other): "H" or "V";
// "AZIMUTH" or "ELEVATION". The Move dialog's blank is the controller's own polarization.
protocol::AutoPolarization auto_polarization(std::string_view choice) {
    if (choice == "H") return protocol::AutoPolarization::h;
    if (choice == "V") return protocol::AutoPolarization::v;
    return protocol::AutoPolarization::none;
}

protocol::PolarizerMove polarizer_move(std::string_view choice) {
    return choice == "V" ? protocol::PolarizerMove::v : protocol::PolarizerMove::h;
}

protocol::DriveAxis drive_axis(std::string_view choice) {
    return choice.starts_with('E') ? protocol::DriveAxis::elevation : protocol::DriveAxis::azimuth;
}

std::string spaces(int n) {
    return std::string(static_cast<std::size_t>(n), ' ');
}

}  // namespace

void ControlPanel::dialog_line(int line, std::string_view text) {
    screen_.print_at(3 + line, 3, text);
}

// Arrow keys change `value` inside select_value, so after Esc the text returned may differ from
// `start`. Callers therefore test dialog_key before they send anything. Space also ends
// select_value, but it matches neither key here and the loop simply asks again with the value as
// it stands.
std::string ControlPanel::choose_value(int field, std::string start, int width) {
    std::string value = start;
    for (;;) {
        screen_.select_value(choice_column, choice_row, width, field_type::choice_list, value,
                             dialog_choices, 2, state_.dialog.dialog_key, field);
        if (state_.dialog.dialog_key == exit_code::esc) return value;
        if (state_.dialog.dialog_key == exit_code::enter) {
            // Only one of the field's own texts goes into a frame. One edited into something
            // else ("ZIMUTH", or nothing after Del) is asked again, the first choice shown.
            for (int i = 1; i <= 2; ++i)
                if (without_trailing_spaces(dialog_choices(i, field)) == value) return value;
            value = start;
        }
    }
}

void ControlPanel::move_dialog() {
    const auto controller = static_cast<std::size_t>(state_.settings.controller_number);
    if (!state_.controller.sat_list_loaded)
        link_.read_sat_names(state_.settings.address_byte, state_.settings.controller_number);
    for (int i = 1; i <= state_.controller.sat_count; ++i)
        state_.dialog.pick_list[static_cast<std::size_t>(i)] =
            state_.controller.sat_names[static_cast<std::size_t>(i)][controller];

    dialog_line(1, "        AUTO MOVE         ");
    dialog_line(2, "Use UP/DOWN Arrow Keys to Select");
    int chosen = 1;
    screen_.select_from_list(1, 62, 10, 15, colour::blue, colour::light_grey, colour::red,
                             colour::light_grey, frame::single, 0, 1, "SatList",
                             state_.dialog.pick_list, state_.controller.sat_count, chosen);
    if (chosen == 0) return;
    const std::string name =
        state_.controller.sat_names[static_cast<std::size_t>(chosen)][controller];
    dialog_line(1, "            MOVE TO: " + name);

    if (state_.controller.autopol_enabled) {
        dialog_line(2, spaces(33));
        pol_choice = " ";
    } else {
        dialog_line(2, "SELECT POLARIZATION:            ");
        pol_choice = choose_value(pol_field, "H", 1);
        if (state_.dialog.dialog_key == exit_code::esc) {
            dialog_line(1, spaces(33));
            dialog_line(2, spaces(33));
            return;
        }
    }
    dialog_line(2, spaces(6));  // the move watch's abort prompt follows from column 10
    link_.send_command(state_.settings.address_byte,
                       protocol::auto_move(auto_polarization(pol_choice), name));
    if (!state_.controller.controller_online) return;
    link_.watch_auto_move();
}

// The two lines stay up for as long as jog_panel runs and are blanked once it returns.
void ControlPanel::jog_dialog() {
    dialog_line(1, "          JOG ANTENNA         ");
    dialog_line(2, "      Press ESC to Return ");
    link_.jog_panel();
    dialog_line(1, spaces(28));
    dialog_line(2, spaces(28));
}

void ControlPanel::polar_dialog() {
    if (state_.controller.autopol_enabled) {
        // The controller sets the polarization itself.
        link_.autopol_warning();
        return;
    }
    dialog_line(1, "       TOGGLE POLARIZATION");
    dialog_line(2, "SELECT POLARIZATION: ");
    pol_choice = choose_value(pol_field, "H", 1);
    if (state_.dialog.dialog_key == exit_code::esc) {
        dialog_line(2, spaces(28));
        return;
    }
    link_.send_command(state_.settings.address_byte,
                       protocol::polarizer(polarizer_move(pol_choice)));
    if (!state_.controller.controller_online) return;
    link_.poll_status();
    dialog_line(2, spaces(28));
}

void ControlPanel::reset_dialog() {
    dialog_line(1, "        ANTENNA RESET");
    dialog_line(2, "        SELECT AXIS: ");
    axis_choice = choose_value(axis_field, "AZIMUTH", 9);
    if (state_.dialog.dialog_key == exit_code::esc) {
        dialog_line(1, spaces(28));
        dialog_line(2, spaces(28));
        return;
    }
    link_.send_command(state_.settings.address_byte,
                       protocol::reset_drive(drive_axis(axis_choice)));
    if (!state_.controller.controller_online) return;
    platform_.pump.sleep_ms(2000);
    link_.poll_status();
    dialog_line(1, spaces(28));
    dialog_line(2, spaces(28));
}

}  // namespace panel
