// Start-up, the command loop, re-configuration, the recovery from numbered errors and the
// exit.
#include "ctlpanel/main/control_panel.h"

#include <cmath>

namespace panel {

ControlPanel::ControlPanel(host::Platform& platform, PanelFiles files,
                           std::optional<PanelConfig> read_before)
    : main_menu{{
          {"Move", "Move to specified satellite ", 'M'},
          {"Jog", "Activate Jog Control Panel   ", 'J'},
          {"Polar", "Toggle Antenna Polarization ", 'P'},
          {"Reset", "Reset Antenna Drive Circuit ", 'R'},
          {"Config", "Setup MX8100A Controller    ", 'C'},
          {"Exit", "Return to Main Screen       ", 'E'},
      }},
      config_fields{{
          {},
          {"PORT #:", 24, 6, 1, field_type::choice_list, 2, {}},
          {"DATA RATE:", 24, 7, 4, field_type::choice_list, 4, {}},
          {"ADDRESS:", 24, 8, 3, field_type::number_by_1, 2, {}},
          {"JOG DUR:", 24, 9, 4, field_type::number_by_10, 2, {}},
      }},
      config_choices{{"1", "2"}, {"1200", "2400", "4800", "9600"}, {"49", "111"}, {"0010", "1000"}},
      dialog_choices{{"H", "V"}, {"AZIMUTH  ", "ELEVATION"}},
      platform_(platform),
      files_(std::move(files)),
      screen_(platform),
      link_(platform, screen_, state_.settings, state_.controller),
      read_before_(std::move(read_before)) {}

int ControlPanel::start_up() {
    state_.controller.controller_online = true;
    remove_leftover_temporaries(files_.config);
    try {
        if (read_before_)
            state_.settings.panel_config = *read_before_;
        else
            read_config();
    } catch (const PanelError& e) {
        farewell_ = "ctlpanel: " + e.reason();
        return 1;
    }
    if (state_.settings.panel_config.configured != -1) {
        state_.settings.panel_config.configured = -1;
        try {
            configure_link();
        } catch (const PanelError& e) {
            // No recovery before the panel runs: the program ends with the reason.
            while (screen_.window_level() > 0) screen_.close_window();
            farewell_ = "ctlpanel: " + e.reason();
            return 1;
        }
    }
    derive_link_settings();
    state_.controller.controller_state = "ON LINE";
    return run_control_panel();
}

void ControlPanel::derive_link_settings() {
    PanelConfig& c = state_.settings.panel_config;
    // A device address that is no number, or no byte, gives the address byte with code 0.
    const long address = std::lround(numeric_value(c.device_address));
    state_.settings.address_byte =
        std::string(1, static_cast<char>(address >= 0 && address <= 255 ? address : 0));
    state_.settings.controller_number = 1;
    const std::string padded = "000" + c.jog_duration;
    c.jog_duration = padded.substr(padded.size() - 4);
    state_.settings.jog_duration = c.jog_duration;
}

int ControlPanel::run_control_panel() {
    state_.controller.controller_state = "ON LINE";
    const host::CellScreen& cells = platform_.screen;
    const bool cursor_was_visible = cells.cursor_visible;
    const int cursor_row = cells.cursor_row, cursor_col = cells.cursor_col;

    open_message_window();
    draw_main_screen();
    main_level_ = screen_.window_level();
    try {
        // A message file that could not be read leaves its window empty: the panel says so
        // and starts all the same.
        if (message_failure_) {
            const int number = message_failure_->number();
            message_failure_.reset();
            link_.show_comm_error(number);
        }
        open_port();
        link_.read_sat_names(state_.settings.address_byte, state_.settings.controller_number);
        if (state_.controller.controller_online) state_.controller.sat_list_loaded = true;
        for (int i = 1; i <= state_.controller.sat_count; ++i)
            state_.dialog.pick_list[static_cast<std::size_t>(i)] =
                state_.controller.sat_names[static_cast<std::size_t>(i)][static_cast<std::size_t>(
                    state_.settings.controller_number)];
        link_.poll_status();
        // The dish was still moving when the panel started: follow that move to its end.
        const ControllerStatus& c = state_.controller;
        if (c.controller_online && c.status && c.status->el_status != ' ') link_.watch_auto_move();
    } catch (const PanelError& e) {
        recover(e);
    }

    for (;;) {
        clear_dialog_lines(32);
        try {
            screen_.menu_bar_select(main_menu, 2, 3, state_.dialog.menu_choice, menu_item::exit);
            if (state_.dialog.menu_choice == menu_item::exit) break;
            carry_out(state_.dialog.menu_choice);
        } catch (const PanelError& e) {
            recover(e);
        }
    }

    exit_panel();
    platform_.screen.cursor_visible = cursor_was_visible;
    platform_.screen.cursor_row = cursor_row;
    platform_.screen.cursor_col = cursor_col;
    return 0;
}

void ControlPanel::carry_out(int choice) {
    switch (choice) {
        case menu_item::move:
            move_dialog();
            break;
        case menu_item::jog:
            jog_dialog();
            break;
        case menu_item::polar:
            polar_dialog();
            break;
        case menu_item::reset:
            reset_dialog();
            break;
        case menu_item::config:
            reconfigure();
            break;
        default:
            break;
    }
}

void ControlPanel::reconfigure() {
    try {
        configure_link();
    } catch (const PanelError&) {
        // The settings chosen are in use, though the file could not keep them.
        derive_link_settings();
        throw;
    }
    derive_link_settings();
    link_.close_port();
    open_port();
    link_.poll_status();
}

void ControlPanel::open_port() {
    link_.open_port(state_.settings.panel_config.port, state_.settings.panel_config.data_rate);
}

bool ControlPanel::try_open_port() {
    try {
        open_port();
        return true;
    } catch (const PanelError&) {
        return false;
    }
}

void ControlPanel::recover(const PanelError& e) {
    // Windows the abandoned command had opened (the configuration window) go first, so that
    // the pop-up lands in the main window's report box.
    while (screen_.window_level() > main_level_) screen_.close_window();
    link_.show_comm_error(e.number());
    link_.close_port();
    // Once: a port that cannot be opened is tried again by the next command that needs it,
    // and the menu (Config, Exit) stays within reach.
    try_open_port();
}

void ControlPanel::exit_panel() {
    // The main window, then the message window: each gives back what it covered.
    while (screen_.window_level() > 0) screen_.close_window();
    link_.close_port();
    auto tell = [this](const std::string& line) {
        if (!farewell_.empty()) farewell_ += '\n';
        farewell_ += "ctlpanel: " + line;
    };
    if (!message_problem_.empty()) tell(message_problem_);
    if (!link_.trace().problem().empty()) tell(link_.trace().problem());
    if (const auto& failure = link_.open_failure(); failure && !failure->reason.empty())
        tell("the serial port could not be opened: " + failure->reason);
}

void ControlPanel::clear_dialog_lines(int width) {
    screen_.print_at(4, 3, std::string(static_cast<std::size_t>(width), ' '));
    screen_.print_at(5, 3, std::string(static_cast<std::size_t>(width), ' '));
}

}  // namespace panel
