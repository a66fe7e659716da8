#pragma once
// PC text attributes: foreground in bits 0-3, background in bits 4-6, blink in bit 7.
namespace panel {

// Colour numbers of the PC text palette.
namespace colour {
inline constexpr int black = 0, blue = 1, green = 2, cyan = 3, red = 4, magenta = 5, brown = 6,
                     light_grey = 7, dark_grey = 8, yellow = 14, white = 15;
// Added to a foreground colour, makes it blink.
inline constexpr int blink = 16;
}  // namespace colour

// Foreground 0-15 are the colours, 16-31 the same colours blinking; background 0-7.
constexpr int make_attr(int foreground, int background) {
    return foreground + 16 * background + (foreground > 15 ? 112 : 0);
}

}  // namespace panel
