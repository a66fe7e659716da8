#pragma once
// How a PC text attribute looks on a given terminal. With colours it is its colours (a bright
// foreground through bold where there are only eight). Without them the attribute is shown by
// what the terminal has, so that what colours keep apart stays apart: a light grey
// background is reverse video, any other colour of background (a selected menu item) is not;
// a bright or red foreground (the field being edited, a highlight bar, a warning) is bold;
// dark grey (a greyed box) is dim where the terminal has it and plain otherwise, never
// brighter than the text beside it; blinking is blink, or bold or underline where the
// terminal cannot blink. Text in its background colour stays unseen.
#include <cstdint>

#include "host/term/terminal_caps.h"

namespace host {

namespace look {
// The attributes, numbered as the parameters of the terminal's sgr capability count them.
inline constexpr std::uint16_t standout = 1, underline = 2, reverse = 4, blink = 8, dim = 16,
                               bold = 32;
}  // namespace look

struct Look {
    std::uint16_t attrs = 0;  // look:: bits
    std::int16_t fg = -1;     // terminal colour numbers; -1: the terminal's own
    std::int16_t bg = -1;
    bool hidden = false;  // drawn as a blank: text in its background's colour
    friend bool operator==(const Look&, const Look&) = default;
};

// What a terminal can show, from its capabilities.
struct LookAbilities {
    explicit LookAbilities(const TerminalCaps& caps);
    int colours = 0;  // 0 when the terminal has fewer than 8
    std::uint16_t attrs = 0;
    std::uint16_t lost_with_colour = 0;
};

Look look_for(std::uint8_t pc_attr, const LookAbilities& can);

}  // namespace host
