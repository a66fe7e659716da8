#pragma once
// The control panel as a whole: start-up, the first-time configuration, the main screen with
// its message window, the command loop on the menu bar, the Move, Jog, Polar and Reset
// dialogs, re-configuration, the recovery from numbered errors and the exit.
//
// One object holds everything the program keeps from start to end: the screen toolkit, the
// program-wide state (panel_state.h: the link settings, the controller as last read, the
// dialog's own values), the device link (ctlpanel/link/, on the controller session in
// session/) and the constant tables. It is built on a platform, so that the program runs on
// the real terminal and a test on the fakes.
#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "ctlpanel/link/link.h"
#include "ctlpanel/main/config_file.h"
#include "ctlpanel/main/message_file.h"
#include "ctlpanel/main/panel_state.h"
#include "ctlpanel/screen/screen.h"
#include "host/term/platform.h"

namespace panel {

// One field of the configuration window: where its value stands on the screen, how it is
// edited (a field type of the field editor) and how many choices it has; its choices are
// those of config_choices for its index.
struct ConfigField {
    std::string label;
    int column = 0;
    int row = 0;
    int width = 0;
    int type = 0;
    int choice_count = 0;
    std::string value;
};

// The items of the main menu.
namespace menu_item {
inline constexpr int move = 0, jog = 1, polar = 2, reset = 3, config = 4, exit = 5;
}

// Where the program finds its files: the configuration, and the messages.
struct PanelFiles {
    std::filesystem::path config;
    std::filesystem::path messages;
    // Both in a directory, each found whatever the case of its name.
    static PanelFiles in(const std::filesystem::path& dir) {
        return {find_file(dir, config_file_name), find_file(dir, message_file_name)};
    }
};

class ControlPanel {
  public:
    // Creates the window stack and fills the constant tables. With `read_before`, the
    // configuration read already (the program reads it before it takes over the terminal,
    // so that a file it cannot read is reported on a terminal left as it was).
    ControlPanel(host::Platform& platform, PanelFiles files,
                 std::optional<PanelConfig> read_before = std::nullopt);
    ControlPanel(const ControlPanel&) = delete;
    ControlPanel& operator=(const ControlPanel&) = delete;

    // The program from start-up to exit; returns the exit status: 0 after Exit, 1 when the
    // configuration could not be read or, at the first start, not written. farewell() is then
    // the message for standard error, to be printed once the terminal is given back; after
    // Exit it tells what the panel could only show as an error number (the port that could not
    // be opened, a message or trace file refused), a line each.
    int start_up();
    const std::string& farewell() const { return farewell_; }

    // --- Main loop ---
    // Message window, main screen, port, satellite names, first status (and the move under
    // way), then the command loop until Exit.
    int run_control_panel();
    void reconfigure();

    // --- Configuration ---
    void configure_link();
    void draw_config_screen();
    void show_config();
    void edit_config();
    // One of the field's choices, or a whole number within its range.
    bool config_value_allowed(int field, const std::string& value) const;
    // Throw PanelError: reading 53, 62, 70 or 75; writing 70, 61 or 75.
    void read_config();
    void write_config();

    // --- Main screen ---
    void open_message_window();
    void read_messages();
    void show_messages();
    void draw_main_screen();

    // --- Dialogs ---
    void move_dialog();
    void jog_dialog();
    void polar_dialog();
    void reset_dialog();

    // The constant tables.
    const std::array<MenuItem, 6> main_menu;
    std::array<ConfigField, 5> config_fields;  // 1 to 4
    const ChoiceTable config_choices;
    const ChoiceTable dialog_choices;  // 1: polarizations, 2: axes
    Messages messages;                 // 1 to 5

    std::string pol_choice;
    std::string axis_choice;

    Screen& screen() { return screen_; }
    PanelState& state() { return state_; }
    Link& link() { return link_; }

  private:
    // The address byte, the controller number and the jog duration from panel_config.
    void derive_link_settings();
    // The step after a numbered error: windows above the main window closed, the pop-up,
    // the port closed and opened once more.
    void recover(const PanelError& e);
    // Opens the port with the link settings, remembering why when it cannot; try_open_port
    // does not raise the failure.
    void open_port();
    bool try_open_port();
    void carry_out(int choice);
    void clear_dialog_lines(int width);
    // Dialog line 1 is screen row 5, line 2 row 6, both from column 4.
    void dialog_line(int line, std::string_view text);
    // Asks for one of the two choices of a dialog_choices field on dialog line 2: returns with
    // dialog_key 1 (Enter) or 2 (Esc) and the value chosen.
    std::string choose_value(int field, std::string start, int width);
    void exit_panel();

    host::Platform& platform_;
    PanelFiles files_;
    Screen screen_;
    PanelState state_;
    Link link_;
    std::optional<PanelConfig> read_before_;
    std::optional<PanelError> message_failure_;
    std::string message_problem_;  // why Message.txt was refused, for the farewell
    int main_level_ = 0;           // the window level of the main window, once it is open
    std::string farewell_;
};

}  // namespace panel
