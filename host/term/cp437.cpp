#include "host/term/cp437.h"

#include <array>

namespace host {
namespace {

// Code points for 0x00-0x1F and 0x7F-0xFF; 0x20-0x7E are ASCII.
constexpr std::array<char32_t, 32> low_glyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00-07
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08-0F
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10-17
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18-1F
};

constexpr std::array<char32_t, 129> high_glyphs = {
    0x2302,                                                          // 7F
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80-87
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88-8F
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90-97
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98-9F
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0-A7
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8-AF
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0-B7
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8-BF
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0-C7
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8-CF
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0-D7
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8-DF
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0-E7
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8-EF
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0-F7
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8-FF
};

// ASCII look-alikes for 0x80-0xFF (letters lose their accents, lines become - | +).
constexpr char high_ascii[] =
    "CueaaaaceeeiiiAA"   // 80
    "EaAooouuyOUcLYPf"   // 90
    "aiounNao?-!24!<>"   // A0
    "###||||+++|+++++"   // B0
    "++++-+||++=+|=+="   // C0
    "+=+++++|+++#_||\""  // D0
    "aBgpSsutPTOd8pEn"   // E0
    "=+><()/~o..Vn2# ";  // F0

constexpr char low_ascii[] = " @@vd+s*o0o%%dd*><|!PS_|^v><L-^v";

static_assert(sizeof high_ascii == 128 + 1 && sizeof low_ascii == 32 + 1,
              "one look-alike for each byte");

}  // namespace

char32_t cp437_to_unicode(std::uint8_t byte) {
    if (byte < 0x20) return low_glyphs[byte];
    if (byte < 0x7F) return byte;
    return high_glyphs[byte - 0x7F];
}

std::optional<std::uint8_t> unicode_to_cp437(char32_t code) {
    if (code >= 0x20 && code < 0x7F) return static_cast<std::uint8_t>(code);
    for (int b = 0; b < 256; ++b) {
        if (b >= 0x20 && b < 0x7F) continue;
        if (cp437_to_unicode(static_cast<std::uint8_t>(b)) == code && b != 0)
            return static_cast<std::uint8_t>(b);
    }
    return std::nullopt;
}

LineArt cp437_line_art(std::uint8_t b) {
    switch (b) {
        case 0xC4:
        case 0xCD:
            return LineArt::hline;
        case 0xB3:
        case 0xBA:
            return LineArt::vline;
        case 0xDA:
        case 0xC9:
        case 0xD5:
        case 0xD6:
            return LineArt::ulcorner;
        case 0xBF:
        case 0xBB:
        case 0xB8:
        case 0xB7:
            return LineArt::urcorner;
        case 0xC0:
        case 0xC8:
        case 0xD4:
        case 0xD3:
            return LineArt::llcorner;
        case 0xD9:
        case 0xBC:
        case 0xBE:
        case 0xBD:
            return LineArt::lrcorner;
        case 0xC3:
        case 0xCC:
        case 0xC6:
        case 0xC7:
            return LineArt::ltee;
        case 0xB4:
        case 0xB9:
        case 0xB5:
        case 0xB6:
            return LineArt::rtee;
        case 0xC1:
        case 0xCA:
        case 0xCF:
        case 0xD0:
            return LineArt::btee;
        case 0xC2:
        case 0xCB:
        case 0xD1:
        case 0xD2:
            return LineArt::ttee;
        case 0xC5:
        case 0xCE:
        case 0xD7:
        case 0xD8:
            return LineArt::plus;
        case 0xDB:
        case 0xDC:
        case 0xDD:
        case 0xDE:
        case 0xDF:
        case 0xFE:
            return LineArt::block;
        case 0xB1:
        case 0xB2:
            return LineArt::checker;
        case 0xB0:
            return LineArt::board;
        case 0x18:
        case 0x1E:
            return LineArt::uarrow;
        case 0x19:
        case 0x1F:
            return LineArt::darrow;
        case 0x1B:
        case 0x11:
            return LineArt::larrow;
        case 0x1A:
        case 0x10:
            return LineArt::rarrow;
        case 0x04:
            return LineArt::diamond;
        case 0x07:
        case 0xF9:
        case 0xFA:
            return LineArt::bullet;
        case 0xF8:
            return LineArt::degree;
        case 0xF1:
            return LineArt::plminus;
        case 0xF3:
            return LineArt::lequal;
        case 0xF2:
            return LineArt::gequal;
        case 0xE3:
            return LineArt::pi;
        case 0x9C:
            return LineArt::sterling;
        default:
            return LineArt::none;
    }
}

char cp437_ascii(std::uint8_t b) {
    if (b < 0x20) return low_ascii[b];
    if (b < 0x7F) return static_cast<char>(b);
    if (b == 0x7F) return '^';
    return high_ascii[b - 0x80];
}

}  // namespace host
