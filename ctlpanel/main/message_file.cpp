/*
 * Turns the raw text of a message file into numbered lines of screen bytes. parse_messages drops a
 * leading byte order mark, takes items one at a time from the reader and passes each through
 * screen_text, which relies on a strict decoder to tell UTF-8 from single-byte text. The decision
 * is made per item, so one file may mix both encodings.
 */
#include "ctlpanel/main/message_file.h"

#include <optional>
#include <vector>

#include "host/term/cp437.h"
#include "session/item_reader.h"

namespace panel {
namespace {

constexpr std::string_view utf8_bom = "\xEF\xBB\xBF";

// The code points of a text that is UTF-8 throughout, or nothing.
std::optional<std::vector<char32_t>> decode_utf8(std::string_view s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        int extra = 0;
        char32_t cp = 0;
        if (b < 0x80) {
            cp = b;
        } else if (b >= 0xC2 && b <= 0xDF) {
            extra = 1, cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2, cp = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3, cp = b & 0x07;
        } else {
            return std::nullopt;
        }
        // A sequence cut off by the end of the text is refused, which keeps the reads below in
        // bounds.
        if (i + static_cast<std::size_t>(extra) >= s.size() && extra > 0) return std::nullopt;
        for (int k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((c & 0xC0) != 0x80) return std::nullopt;
            // Each continuation byte adds six bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
            cp = (cp << 6) | (c & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return std::nullopt;
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

}  // namespace

std::string screen_text(std::string_view text) {
    const auto code_points = decode_utf8(text);
    // Equal counts mean one byte per code point, hence plain ASCII with nothing to convert.
    if (!code_points || code_points->size() == text.size()) return std::string(text);
    std::string out;
    for (char32_t cp : *code_points) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else {
            const auto byte = host::unicode_to_cp437(cp);
            // One byte per code point, so a cut by bytes is also a cut by screen columns.
            out += byte ? static_cast<char>(*byte) : '?';
        }
    }
    return out;
}

Messages parse_messages(std::string_view text) {
    if (text.starts_with(utf8_bom)) text.remove_prefix(utf8_bom.size());
    Messages messages;
    session::ItemReader items(text);
    // Slot 0 stays empty, and items after the fifth are not read.
    for (int i = 1; i <= message_count && !items.at_end(); ++i)
        messages[static_cast<std::size_t>(i)] = screen_text(items.text_item());
    return messages;
}

}  // namespace panel
