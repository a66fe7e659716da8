// The jog panel in the "Antenna Jog" box: one command and its status polls per key.
#include <string>

#include "ctlpanel/link/link.h"
#include "protocol/fields.h"

namespace panel {
namespace {

// A slow jog of an axis, or a skew step of the polarizer.
struct JogAction {
    JogPlace place;
    bool skew;
    protocol::JogDirection direction;  // of a jog
    protocol::PolarizerMove move;      // of a skew
    int extra_polls;
};

using protocol::JogDirection;
using protocol::PolarizerMove;
constexpr JogAction jog_up{{3, 8}, false, JogDirection::up, {}, 1};
constexpr JogAction jog_down{{7, 8}, false, JogDirection::down, {}, 1};
constexpr JogAction jog_west{{5, 3}, false, JogDirection::west, {}, 1};
constexpr JogAction jog_east{{5, 13}, false, JogDirection::east, {}, 1};
constexpr JogAction skew_ccw{{11, 3}, true, {}, PolarizerMove::skew_ccw, 3};
constexpr JogAction skew_cw{{11, 12}, true, {}, PolarizerMove::skew_cw, 3};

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

// A jog frame carries the duration as four digits. A file edited by hand (or written by an
// older panel) may hold another text: the panel keeps it as read, but never sends it.
bool four_digits(std::string_view duration) {
    return duration.size() == 4 &&
           duration.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

void Link::jog_panel() {
    jog_box_.open();
    for (;;) {
        const host::Key key = platform_.keyboard.read_key();
        if (key.is_char(27)) break;
        const JogAction* action = action_for(key);
        if (!action) continue;

        if (!action->skew && !four_digits(settings_.jog_duration)) {
            show_error("Set JOG DUR in Config");
            continue;
        }
        if (action->skew && status_.autopol_enabled) {
            // Refused: the polls and the colour step below are the last jog's.
            autopol_warning();
        } else {
            jog_.place = action->place;
            jog_.extra_polls = action->extra_polls;
            jog_box_.highlight(jog_.place, true);
            send_command(settings_.address_byte,
                         action->skew
                             ? protocol::polarizer(action->move)
                             : protocol::jog(action->direction, protocol::JogSpeed::slow,
                                             *protocol::digits_value(settings_.jog_duration)));
            poll_status();
        }
        for (int i = 0; i < jog_.extra_polls; ++i) poll_status();
        jog_box_.highlight(jog_.place, false);
        status_view_.blank_polarizer();
    }
    jog_box_.close();
}

}  // namespace panel
