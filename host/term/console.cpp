#include "host/term/console.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace host {

void Console::window(int left, int top, int right, int bottom) {
    if (left < 1 || top < 1 || right > screen_cols || bottom > screen_rows || left > right ||
        top > bottom)
        return;
    area_ = Area{left, top, right, bottom};
    screen_.cursor_col = left;
    screen_.cursor_row = top;
}

void Console::gotoxy(int col, int row) {
    if (col < 1 || row < 1 || col > area_.width() || row > area_.height()) return;
    screen_.cursor_col = area_.left + col - 1;
    screen_.cursor_row = area_.top + row - 1;
}

void Console::textcolor(int fg) {
    const int blink = fg & 0x10 ? 0x80 : 0;
    attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | (fg & 0x0F) | blink);
}

void Console::textbackground(int bg) {
    attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | ((bg & 0x07) << 4));
}

void Console::line_feed() {
    screen_.cursor_col = area_.left;
    if (screen_.cursor_row < area_.bottom) ++screen_.cursor_row;
}

void Console::advance() {
    if (++screen_.cursor_col > area_.right) line_feed();
}

void Console::write_cell(std::uint8_t ch) {
    screen_.set(screen_.cursor_row, screen_.cursor_col, make_cell(ch, attr_));
    advance();
}

void Console::putch(std::uint8_t ch) {
    switch (ch) {
        case '\n':
            line_feed();
            break;
        case '\r':
            screen_.cursor_col = area_.left;
            break;
        case '\a':
            bell();
            break;
        case '\b':
            if (screen_.cursor_col > area_.left) --screen_.cursor_col;
            break;
        default:
            write_cell(ch);
            break;
    }
}

void Console::cputs(std::string_view text) {
    for (char c : text) putch(static_cast<std::uint8_t>(c));
}

void Console::cprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n > 0) {
        std::vector<char> buf(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), format, args);
        cputs(std::string_view(buf.data(), static_cast<std::size_t>(n)));
    }
    va_end(args);
}

void Console::put_glyphs(std::string_view text) {
    for (char c : text) write_cell(static_cast<std::uint8_t>(c));
}

void Console::clrscr() {
    for (int r = area_.top; r <= area_.bottom; ++r)
        for (int c = area_.left; c <= area_.right; ++c) screen_.set(r, c, make_cell(' ', attr_));
    screen_.cursor_col = area_.left;
    screen_.cursor_row = area_.top;
}

void Console::clreol() {
    for (int c = screen_.cursor_col; c <= area_.right; ++c)
        screen_.set(screen_.cursor_row, c, make_cell(' ', attr_));
}

void Console::copy_text(int left, int top, int right, int bottom, int dest_left, int dest_top) {
    if (left > right || top > bottom) return;
    std::vector<Cell> buf;
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) buf.push_back(screen_.at(r, c));
    std::size_t i = 0;
    for (int r = 0; r <= bottom - top; ++r)
        for (int c = 0; c <= right - left; ++c) screen_.set(dest_top + r, dest_left + c, buf[i++]);
}

Key Console::read_key_echo() {
    Key k = read_key();
    if (!k.extended()) putch(k.ascii);
    return k;
}

std::string Console::read_line(std::size_t max_chars) {
    std::string line;
    for (;;) {
        const Key k = read_key();
        if (k.is_char('\r')) {
            line_feed();
            return line;
        }
        if (k.is_char('\b')) {
            if (!line.empty()) {
                line.pop_back();
                putch('\b');
                screen_.set(screen_.cursor_row, screen_.cursor_col, make_cell(' ', attr_));
            }
            continue;
        }
        if (k.extended() || k.ascii < 0x20 || line.size() >= max_chars) continue;
        line += static_cast<char>(k.ascii);
        write_cell(k.ascii);
    }
}

}  // namespace host
