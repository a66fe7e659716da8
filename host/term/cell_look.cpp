#include "host/term/cell_look.h"

namespace host {
namespace {

// The PC's colour numbers 0-7 (black, blue, green, cyan, red, magenta, brown, light grey) as
// terminals number them.
constexpr std::int16_t terminal_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int pc_red = 4, pc_light_grey = 7, pc_dark_grey = 8;

// The first of the wanted attributes the terminal has, or none.
std::uint16_t first_of(std::uint16_t have, std::initializer_list<std::uint16_t> wanted) {
    for (std::uint16_t a : wanted)
        if (have & a) return a;
    return 0;
}

}  // namespace

LookAbilities::LookAbilities(const TerminalCaps& caps) {
    // Where an attribute takes a cell of its own, any would shift the text beside it: such a
    // terminal shows plain text.
    if (caps.cookie_cells > 0) return;
    colours = caps.has_colours() ? caps.colours : 0;
    const std::pair<const std::string*, std::uint16_t> caps_bits[] = {
        {&caps.smso, look::standout}, {&caps.smul, look::underline}, {&caps.rev, look::reverse},
        {&caps.blink, look::blink},   {&caps.dim, look::dim},        {&caps.bold, look::bold}};
    for (const auto& [cap, bit] : caps_bits)
        if (!cap->empty()) attrs |= bit;
    if (colours > 0) lost_with_colour = static_cast<std::uint16_t>(caps.no_colour_video);
}

Look look_for(std::uint8_t pc_attr, const LookAbilities& can) {
    const int fg = pc_attr & 0x0F;
    const int bg = (pc_attr >> 4) & 0x07;
    const bool blinking = pc_attr & 0x80;
    Look l;
    if (can.colours >= 8) {
        const std::uint16_t usable = can.attrs & ~can.lost_with_colour;
        const bool bright = fg & 0x08;
        l.fg = terminal_colour[fg & 7];
        l.bg = terminal_colour[bg];
        if (bright && can.colours >= 16)
            l.fg = static_cast<std::int16_t>(l.fg + 8);
        else if (bright)
            l.attrs |= usable & look::bold;
        if (blinking) {
            const std::uint16_t free = usable & ~l.attrs;
            l.attrs |= first_of(free, {look::blink, look::bold, look::underline});
        }
        return l;
    }
    const std::uint16_t have = can.attrs;
    if (fg < 8 && (fg & 7) == bg) l.hidden = true;
    if (bg == pc_light_grey) l.attrs |= first_of(have, {look::reverse, look::standout});
    if (fg == pc_dark_grey)
        l.attrs |= have & look::dim;
    else if (fg > pc_dark_grey || fg == pc_red)
        l.attrs |= first_of(have, {look::bold, look::underline});
    if (blinking) l.attrs |= first_of(have & ~l.attrs, {look::blink, look::bold, look::underline});
    return l;
}

}  // namespace host
