// A small program on the real terminal, to look at and to run the restore tests on: a framed box
// in colours with code page 437 characters, the text of the last key typed. Esc ends it, E
// ends it with an error, A aborts it, S makes it fault (crashes), H makes it hang outside the
// event pump. With --print-final it leaves its
// last screen on the normal screen.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "host/term/console.h"
#include "host/term/real_platform.h"

namespace {

void frame(host::CellScreen& s, int top, int left, int bottom, int right, std::uint8_t attr) {
    s.set(top, left, host::make_cell(0xC9, attr));
    s.set(top, right, host::make_cell(0xBB, attr));
    s.set(bottom, left, host::make_cell(0xC8, attr));
    s.set(bottom, right, host::make_cell(0xBC, attr));
    for (int c = left + 1; c < right; ++c) {
        s.set(top, c, host::make_cell(0xCD, attr));
        s.set(bottom, c, host::make_cell(0xCD, attr));
    }
    for (int r = top + 1; r < bottom; ++r) {
        s.set(r, left, host::make_cell(0xBA, attr));
        s.set(r, right, host::make_cell(0xBA, attr));
        for (int c = left + 1; c < right; ++c) s.set(r, c, host::make_cell(' ', attr));
    }
}

void text(host::CellScreen& s, int row, int col, const std::string& t, std::uint8_t attr) {
    for (std::size_t i = 0; i < t.size(); ++i)
        s.set(row, col + static_cast<int>(i),
              host::make_cell(static_cast<std::uint8_t>(t[i]), attr));
}

std::string describe(const host::Key& k) {
    char buf[64];
    if (k.extended())
        std::snprintf(buf, sizeof buf, "extended key, scan code %u", k.scan);
    else
        std::snprintf(buf, sizeof buf, "character %u, scan code %u: ", k.ascii, k.scan);
    std::string s = buf;
    if (!k.extended()) s += static_cast<char>(k.ascii);  // shown as its glyph
    return s;
}

int demo(host::Platform& p) {
    host::CellScreen& s = p.screen;
    s.clear(0x07);
    frame(s, 3, 10, 20, 70, 0x1E);  // yellow on blue
    text(s, 3, 30, "\xB5 Terminal demo \xC6", 0x1F);
    text(s, 5, 13, "Code page 437: \x01\x02\x03\x04\x05\x06 \x10\x11 \x18\x19\x1A\x1B \x7F", 0x1F);
    text(s, 6, 13,
         "Boxes: \xDA\xC4\xC2\xBF \xB3 \xC0\xC4\xC1\xD9  Blocks: \xB0\xB1\xB2\xDB\xDC\xDF", 0x1F);
    text(s, 7, 13, "Greek and maths: \xE0\xE1\xE3\xE4\xEA \xF1\xF2\xF3\xF6\xF8\xFB\xFD", 0x1F);
    for (int fg = 0; fg < 16; ++fg) text(s, 9, 13 + 3 * fg, "Aa ", static_cast<std::uint8_t>(fg));
    for (int bg = 0; bg < 8; ++bg)
        text(s, 10, 13 + 6 * bg, " bg " + std::to_string(bg) + " ",
             static_cast<std::uint8_t>(bg << 4 | (bg == 7 ? 0 : 15)));
    text(s, 12, 13, "Blinking", 0x9E);
    text(s, 12, 23, "Data: \x1b]0;PWNED\x07\x1b[2J", 0x1F);
    text(s, 14, 13, "Type a key (Esc ends, E fails, A aborts, S faults):", 0x1F);
    text(s, 18, 13, "Bell: B", 0x1F);
    p.console.cursor_off();
    for (;;) {
        const host::Key k = p.keyboard.read_key();
        if (k.is_char('\x1b')) return 0;
        if (k.is_char('E')) throw std::runtime_error("the demo was asked to fail");
        if (k.is_char('A')) std::abort();
        if (k.is_char('S')) {
            volatile std::uintptr_t bad_address = 8;
            *reinterpret_cast<volatile int*>(bad_address) = 1;  // a real fault
        }
        if (k.is_char('H')) {
            // A call that waits on something outside the program, out of the pump's reach (as
            // an open() of a FIFO would): a read of a pipe that nobody writes to.
            text(s, 16, 13, std::string(56, ' '), 0x1F);
            text(s, 16, 13, "Blocked outside the pump", 0x1A);
            p.pump.sleep_ms(50);  // shown before it blocks
            int fds[2];
            if (::pipe(fds) == 0) {
                char c;
                [[maybe_unused]] const ssize_t n = ::read(fds[0], &c, 1);
            }
        }
        if (k.is_char('B')) p.speaker.beep();
        text(s, 16, 13, std::string(56, ' '), 0x1F);
        text(s, 16, 13, describe(k), 0x1A);
    }
}

}  // namespace

int main(int argc, char** argv) {
    host::Terminal::Options options;
    options.print_final_screen = argc > 1 && std::strcmp(argv[1], "--print-final") == 0;
    options.stop_grace_ms = 300;  // the tests wait for it
    return host::run_on_terminal(options, demo);
}
