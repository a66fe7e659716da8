// The control panel's "Message.txt" reader (panel::parse_messages) on arbitrary file contents,
// and the message window showing what it read (panel::ControlPanel::show_messages). At most
// five items of at most 255 bytes, none taken across a line end; on the screen each item stands as
// its bytes' glyphs on its own row, 20 to 24, from column 4, cut at column 75, and nothing
// else differs from the window with no messages.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ctlpanel/main/control_panel.h"
#include "fuzz/check.h"
#include "host/testing/fake_platform.h"
#include "session/item_reader.h"

namespace {

constexpr std::size_t max_item = 255;
constexpr int first_row = 20, first_col = 4, last_col = 75;

// The screen as the message window leaves it.
host::CellScreen shown(const panel::Messages& messages) {
    host::testing::FakePlatform p;
    panel::ControlPanel cp(p.platform, panel::PanelFiles{});
    cp.messages = messages;
    cp.show_messages();
    return p.screen;
}

// The screen with these messages against the screen without any.
MX8K_FUZZ_NO_COVERAGE void check_screen(const host::CellScreen& s, const host::CellScreen& blank,
                                        const panel::Messages& m) {
    for (int row = 1; row <= host::screen_rows; ++row) {
        for (int col = 1; col <= host::screen_cols; ++col) {
            const int i = row - first_row + 1;
            const auto k = static_cast<std::size_t>(col - first_col);
            const bool in_window =
                i >= 1 && i <= panel::message_count && col >= first_col && col <= last_col;
            const std::string* item = in_window ? &m[static_cast<std::size_t>(i)] : nullptr;
            if (item && k < item->size()) {
                FUZZ_CHECK(s.char_at(row, col) == static_cast<std::uint8_t>((*item)[k]) &&
                               s.attr_at(row, col) == blank.attr_at(row, col),
                           "byte %zu of item %d does not show as its glyph at row %d, column %d", k,
                           i, row, col);
            } else {
                FUZZ_CHECK(s.at(row, col) == blank.at(row, col),
                           "the cell at row %d, column %d differs from the window without "
                           "messages",
                           row, col);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const panel::Messages m = panel::parse_messages(text);
    FUZZ_CHECK(m[0].empty(), "an item in the unused entry 0");
    for (int i = 1; i <= panel::message_count; ++i) {
        const std::string& item = m[static_cast<std::size_t>(i)];
        FUZZ_CHECK(item.size() <= max_item, "item %d holds %zu bytes", i, item.size());
    }
    // The reader ends every item at a line end: none it takes holds one. (A message shown from
    // UTF-8 may hold the bytes 0x0A and 0x0D all the same: they are the code page's glyphs of
    // U+25D9 and U+266A.)
    session::ItemReader reader(text);
    for (int i = 1; i <= panel::message_count && !reader.at_end(); ++i)
        FUZZ_CHECK(reader.text_item().find_first_of("\r\n") == std::string::npos,
                   "item %d holds a line end", i);
    // Each byte of the file lands in one item at most (UTF-8 only shrinks), and entries past
    // the end of the file are empty.
    std::size_t held = 0;
    for (const std::string& item : m) held += item.size();
    FUZZ_CHECK(held <= text.size(), "the items hold %zu bytes, the file %zu", held, text.size());

    static const host::CellScreen blank = shown(panel::Messages{});
    check_screen(shown(m), blank, m);
    return 0;
}
