#include "host/term/cp437.h"

#include <gtest/gtest.h>

#include <cctype>

namespace host {
namespace {

struct GlyphCase {
    std::uint8_t byte;
    char32_t glyph;
    char ascii;
    LineArt line_art;
};

TEST(Cp437Test, BytesThatMatterHaveTheirGlyphs) {
    // Single and double lines share a kind: 0xC4 and 0xCD are both hline, though their ASCII forms
    // differ.
    const GlyphCase cases[] = {
        {0x00, U' ', ' ', LineArt::none},          {0x01, U'\u263A', '@', LineArt::none},
        {0x10, U'\u25BA', '>', LineArt::rarrow},   {0x11, U'\u25C4', '<', LineArt::larrow},
        {0x18, U'\u2191', '^', LineArt::uarrow},   {0x19, U'\u2193', 'v', LineArt::darrow},
        {0x1A, U'\u2192', '>', LineArt::rarrow},   {0x1B, U'\u2190', '<', LineArt::larrow},
        {0xB3, U'\u2502', '|', LineArt::vline},    {0xC4, U'\u2500', '-', LineArt::hline},
        {0xDA, U'\u250C', '+', LineArt::ulcorner}, {0xBF, U'\u2510', '+', LineArt::urcorner},
        {0xC0, U'\u2514', '+', LineArt::llcorner}, {0xD9, U'\u2518', '+', LineArt::lrcorner},
        {0xCD, U'\u2550', '=', LineArt::hline},    {0xBA, U'\u2551', '|', LineArt::vline},
        {0xC9, U'\u2554', '+', LineArt::ulcorner}, {0xDB, U'\u2588', '#', LineArt::block},
        {0x7F, U'\u2302', '^', LineArt::none},     {'A', U'A', 'A', LineArt::none},
        {0x82, U'\u00E9', 'e', LineArt::none},     {0xF8, U'\u00B0', 'o', LineArt::degree},
    };
    for (const GlyphCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << int(c.byte));
        EXPECT_EQ(cp437_to_unicode(c.byte), c.glyph);
        EXPECT_EQ(cp437_ascii(c.byte), c.ascii);
        EXPECT_EQ(cp437_line_art(c.byte), c.line_art);
    }
}

// What reaches a terminal must never be a control character, in either form.
TEST(Cp437Test, EveryByteIsAPictureAndReadsBack) {
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << b);
        const auto byte = static_cast<std::uint8_t>(b);
        const char32_t g = cp437_to_unicode(byte);
        EXPECT_GE(g, U' ');
        EXPECT_FALSE(g >= 0x7F && g < 0xA0) << "a control character";
        EXPECT_TRUE(std::isprint(static_cast<unsigned char>(cp437_ascii(byte))));
        // Byte 0 shows as a space, and the reverse mapping can give a space to one byte only. The
        // other 255 must all come back, so no two may share a glyph.
        if (b != 0) {
            EXPECT_EQ(unicode_to_cp437(g), byte);
        }
    }
    EXPECT_EQ(unicode_to_cp437(U'\u4E00'), std::nullopt);
}

}  // namespace
}  // namespace host
