// The configuration window and the configuration file.
#include <string>

#include "ctlpanel/main/control_panel.h"

namespace panel {
namespace {

constexpr int config_top = 4, config_left = 10;
constexpr int config_attr = 0x70;
constexpr int key_names_attr = 0x7E;  // yellow on light grey

}  // namespace

void ControlPanel::configure_link() {
    draw_config_screen();
    show_config();
    edit_config();
    write_config();
    screen_.close_window();
}

void ControlPanel::draw_config_screen() {
    screen_.open_window(config_top, config_left, 13, 30, config_attr, frame::single, 0, 1);
    screen_.window_title(1, "MX8K CONFIGURATION");
    for (int i = 1; i <= 4; ++i) {
        const ConfigField& f = config_fields[static_cast<std::size_t>(i)];
        screen_.print_at(f.row - config_top, 13 - config_left, f.label);
    }
    screen_.QPRINT(10, 10, "\xC3" + std::string(28, '\xC4') + "\xB4", config_attr);
    screen_.print_at(11 - config_top, 13 - config_left, "SPACE BAR:  MOVE DOWN");
    screen_.print_at(12 - config_top, 13 - config_left, "ESCAPE:     MOVE UP/EXIT");
    screen_.print_at(13 - config_top, 13 - config_left, "ENTER:      ACCEPT/EXIT");
    screen_.print_at(14 - config_top, 13 - config_left, "\x18 \x19:        SELECT VALUE");
    screen_.QATTR(11, 13, 4, 10, key_names_attr);
}

void ControlPanel::show_config() {
    const PanelConfig& c = state_.settings.panel_config;
    const std::string* values[] = {nullptr, &c.port, &c.data_rate, &c.device_address,
                                   &c.jog_duration};
    // A value edited by hand into the file may be longer than its field: it shows cut to the
    // field, as the field editor shows it, and never over the frame.
    for (int i = 1; i <= 4; ++i) {
        const ConfigField& f = config_fields[static_cast<std::size_t>(i)];
        screen_.print_at(f.row - config_top, f.column - config_left,
                         values[i]->substr(0, static_cast<std::size_t>(f.width)));
    }
}

bool ControlPanel::config_value_allowed(int field, const std::string& value) const {
    const ConfigField& f = config_fields[static_cast<std::size_t>(field)];
    if (f.type == field_type::choice_list) {
        for (int i = 1; i <= f.choice_count; ++i)
            if (value == config_choices(i, field)) return true;
        return false;
    }
    return number_in_range(value, config_choices, field).has_value();
}

void ControlPanel::edit_config() {
    PanelConfig& c = state_.settings.panel_config;
    std::string* values[] = {nullptr, &c.port, &c.data_rate, &c.device_address, &c.jog_duration};
    for (int i = 1; i <= 4; ++i) config_fields[static_cast<std::size_t>(i)].value = *values[i];

    int current = 1;
    while (current != 0) {
        if (current > 4) current = 1;
        ConfigField& f = config_fields[static_cast<std::size_t>(current)];
        const std::string before = f.value;
        int code = 0;
        screen_.select_value(f.column, f.row, f.width, f.type, f.value, config_choices,
                             f.choice_count, code, current);
        // The window never makes a value its field cannot hold (Del or Backspace in a list or
        // a number, a number typed out of range): refused, the value as it was. A value the
        // file held is kept as it was read, unless the operator changes it.
        if (f.value != before && !config_value_allowed(current, f.value)) {
            link_.beep();
            f.value = before;
            continue;
        }
        if (code == exit_code::esc)
            --current;
        else if (code == exit_code::space)
            ++current;
        else if (code == exit_code::enter)
            break;
    }
    for (int i = 1; i <= 4; ++i) *values[i] = config_fields[static_cast<std::size_t>(i)].value;
}

void ControlPanel::read_config() {
    state_.settings.panel_config = parse_config(read_whole_file(files_.config), files_.config);
}

void ControlPanel::write_config() {
    try {
        replace_file(files_.config, format_config(state_.settings.panel_config));
    } catch (const PanelError& e) {
        link_.trace_error(e);
        throw;
    }
}

}  // namespace panel
