// The jog panel in the "Antenna Jog" box: one command and its status polls per key.
#include <array>
#include <string>

#include "ctlpanel/link/link.h"

namespace panel {
namespace {

// The panel's origin: a key's place (row, column) is its highlight's screen position less
// this.
constexpr int origin_row = 1;
constexpr int origin_column = 42;
constexpr int highlight_width = 5;

struct JogAction {
    int row, column;  // place
    std::string_view code;
    std::string_view what;  // direction and speed, or the skew letter
    bool with_duration;
    int extra_polls;
};

constexpr JogAction jog_up{3, 8, command::jog, "US", true, 1};
constexpr JogAction jog_down{7, 8, command::jog, "DS", true, 1};
constexpr JogAction jog_west{5, 3, command::jog, "WS", true, 1};
constexpr JogAction jog_east{5, 13, command::jog, "ES", true, 1};
constexpr JogAction skew_ccw{11, 3, command::polarization, "W", false, 3};
constexpr JogAction skew_cw{11, 12, command::polarization, "C", false, 3};

// Only the plain keys jog: with Shift, Ctrl or Alt they are other keys.
const JogAction* action_for(const host::Key& k) {
    if (k.mods != host::mod_none) return nullptr;
    if (k.extended()) {
        switch (k.scan) {
            case host::scan::up:
                return &jog_up;
            case host::scan::down:
                return &jog_down;
            case host::scan::left:
                return &jog_west;
            case host::scan::right:
                return &jog_east;
            default:
                return nullptr;
        }
    }
    if (k.ascii == ',') return &skew_ccw;
    if (k.ascii == '.') return &skew_cw;
    return nullptr;
}

std::string separator() {
    return "\xC3" + std::string(17, '\xC4') + "\xB4";
}

}  // namespace

void Link::jog_panel() {
    struct Label {
        int row, column;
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
    screen_.QATTR(1, 43, 13, 19, jog_normal_attr);

    JogMemory& memory = state_.jog;
    for (;;) {
        const host::Key key = platform_.keyboard.read_key();
        if (key.is_char(27)) break;
        const JogAction* action = action_for(key);
        if (!action) continue;

        const bool skew = action->code == command::polarization;
        if (skew && state_.autopol_enabled) {
            screen_.print_at(15, 45, "AUTOPOL ENABLED");
            screen_.QATTR(16, 45, 1, 31, warning_attr);
            beep();
            platform_.pump.sleep_ms(500);
            screen_.print_at(15, 45, std::string(15, ' '));
        } else {
            memory.row = action->row;
            memory.column = action->column;
            memory.extra_polls = action->extra_polls;
            screen_.QATTR(memory.row + origin_row, memory.column + origin_column, 1,
                          highlight_width, jog_highlight_attr);
            std::string data(action->what);
            if (action->with_duration) data += state_.jog_duration;
            send_command(state_.address_byte, action->code, data);
            poll_status();
        }
        for (int i = 0; i < memory.extra_polls; ++i) poll_status();
        screen_.QATTR(memory.row + origin_row, memory.column + origin_column, 1, highlight_width,
                      jog_normal_attr);
        screen_.print_at(11, 32, std::string(9, ' '));
    }

    screen_.QATTR(1, 43, 13, 19, jog_blank_attr);
    screen_.draw_box(1, 43, 13, 19, jog_grey_attr, frame::single);
    screen_.print_at(0, 46, "Antenna Jog");
    screen_.QATTR(1, 43, 13, 19, jog_grey_attr);
}

}  // namespace panel
