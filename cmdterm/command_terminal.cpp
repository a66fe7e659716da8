/*
 * Runs the terminal on a screen split into a menu area, a transmit area and a receive area. run()
 * has start_up() open the port, then loops: build_choice() turns a letter into a changed setting
 * or a frame in str and lngth, which is shown and sent. The menu area stays the active window
 * between steps; the two display methods switch to their own area and back, keeping its cursor in
 * a window record. Received bytes are shown only while prompt_alpha_display_rcv() waits, so bytes
 * arriving during another prompt appear at the next such wait.
 */
#include "cmdterm/command_terminal.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "cmdterm/menu.h"

namespace cmdterm {
namespace {

constexpr int screen_right = host::screen_cols;
// Rows of the screen.
constexpr int menu_top = 2, menu_bottom = 9;
constexpr int xmit_top = 11, xmit_bottom = 15;
constexpr int rcv_top = 17, rcv_bottom = 25;
// Row of the menu area where the prompts start.
constexpr int prompt_row = 6;
// An entry that would start beyond this column goes on the next line: 9 entries a line.
constexpr int last_entry_col = 70;
constexpr std::size_t uint_line_chars = 12;

// Indexed by the letter typed at the rate prompt, so the order must match the menu text in
// start_up().
constexpr std::array<std::int16_t, 4> rates = {1200, 2400, 4800, 9600};

std::uint8_t upper(std::uint8_t c) {
    return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
}

// Splits a message into lines of at most the screen's width, at blanks where it can.
std::vector<std::string> wrap_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = text.find(' ', i);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(i, end - i);
        i = end + 1;
        // A word wider than the screen is cut into full-width pieces after the pending line is
        // stored. At 80 columns a word of 170 gives two full lines, and its last 10 characters
        // begin the next one.
        while (word.size() > static_cast<std::size_t>(screen_right)) {
            if (!line.empty()) lines.push_back(std::move(line));
            // A moved-from string has no specified content, so it is cleared before it is used
            // again.
            line.clear();
            lines.push_back(word.substr(0, screen_right));
            word.erase(0, screen_right);
        }
        // The 1 counts the blank that would join the word to the line; when the line is broken
        // here instead, that blank is dropped.
        if (!line.empty() &&
            line.size() + 1 + word.size() > static_cast<std::size_t>(screen_right)) {
            lines.push_back(std::move(line));
            line.clear();
        }
        if (!line.empty()) line += ' ';
        line += word;
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

}  // namespace

std::optional<std::uint16_t> parse_uint(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::uint32_t value = 0;
    std::size_t digits = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i, ++digits) {
        value = value * 10 + static_cast<std::uint32_t>(line[i] - '0');
        // Checked after each digit, so value is at most 65535 before the next step and 65535 * 10
        // + 9 cannot overflow 32 bits. "65536" is refused at its last digit, while leading zeros
        // do no harm.
        if (value > 0xFFFF) return std::nullopt;
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    // Refuses a line of blanks only, and one with something after the number: "12a" stops at index
    // 2 of 3.
    if (digits == 0 || i != line.size()) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

CommandTerminal::CommandTerminal(host::Platform& platform)
    : platform_(platform), con_(platform.console), kit_(platform.pump, platform.serial) {}

int CommandTerminal::run() {
    if (!start_up()) return 0;
    draw_main_screen();
    for (;;) {
        // Row 6 of the menu area is screen row 7, below the four menu lines. The cursor must be
        // set each time round, because the prompts and the show methods move it; clearing from
        // here removes old prompts and keeps the menu.
        con_.gotoxy(1, prompt_row);
        host::clreos(con_);
        const char choice = prompt_alpha_display_rcv("Enter selection (A-W): ", last_letter);
        // Exit is caught before build_choice(), whose own case for it builds nothing.
        if (menu_command(choice).action == Action::exit) break;
        if (build_choice(choice)) {
            display_xmit_data(xmit_window_info, str, lngth);
            std::uint16_t written = 0;
            kit_.wrtst_a1(com_port, lngth, str, written);  // a refused write is not reported
        }
    }
    kit_.close_a2(com_port);
    con_.window(1, 1, host::screen_cols, host::screen_rows);
    con_.clrscr();
    return 0;
}

bool CommandTerminal::start_up() {
    con_.window(1, 1, host::screen_cols, host::screen_rows);
    con_.clrscr();
    con_.cputs("A.1200  B.2400  C.4800  D.9600\n");
    // prompt_alpha() returns only A to D here, so the index stays within 0 to 3: D gives rates[3],
    // 9600.
    baud_rate = rates[prompt_alpha("Select baud rate - enter selection: ", 'D') - 'A'];
    com_port = static_cast<std::int16_t>(
        prompt_alpha("Select the comm port, A.COM1  B.COM2, enter selection: ", 'B') - 'A' + 1);
    con_.clrscr();

    int rc = kit_.open_a2(com_port, rx_queue_size, tx_queue_size, 0, 0);
    if (rc != 0) {
        show_failure("Open Error %d\n", rc);
        return false;
    }
    option_rec options;
    options.baud_rate = baud_rate;
    options.parity = 2;  // even
    options.data_bits = 7;
    options.stop_bits = 1;
    options.break_time = 255;
    rc = kit_.setop_a2(com_port, options);
    // The port is already open at this point, so this path has to close it; run() closes it only
    // after a successful start.
    if (rc != 0) {
        show_failure("Set options error %d\n", rc);
        kit_.close_a2(com_port);
        return false;
    }

    con_.cprintf(
        "COMMUNICATIONS PARAMETERS\n\nData bits: 7  Parity: Even  Stop Bits: 1\n"
        "Baud rate: %d  Comm port: %d\n",
        baud_rate, com_port);
    // The parameters stay readable for five seconds, since draw_main_screen() clears them. Keys
    // typed meanwhile are dropped, or they would be taken as menu choices.
    con_.delay_ms(5000);
    while (con_.key_waiting()) con_.read_key();  // keys pressed during the pause
    return true;
}

// The code, and on the lines after it the system's reason when the driver gave one. The
// reason holds a device name from the environment: it is shown as glyphs only.
void CommandTerminal::show_failure(const char* what, int code) {
    // The text passed as what is a print format and must hold exactly one %d for the code.
    con_.cprintf(what, code);
    for (const std::string& line : wrap_lines(kit_.error_text(com_port))) {
        con_.put_glyphs(line);
        if (line.size() < static_cast<std::size_t>(screen_right)) con_.putch('\n');
    }
}

void CommandTerminal::draw_main_screen() {
    con_.window(1, 1, host::screen_cols, host::screen_rows);
    con_.clrscr();
    con_.gotoxy(1, 1);
    con_.cputs("MENU");
    con_.gotoxy(1, xmit_top - 1);
    con_.cputs("TRANSMIT");
    con_.gotoxy(1, rcv_top - 1);
    con_.cputs("RECEIVE");
    // Both records start with the cursor at the top left. From then on the display methods update
    // them, so new entries continue where the last ones ended.
    xmit_window_info = host::WindowRecord{1, xmit_top, screen_right, xmit_bottom, 1, 1};
    rcv_window_info = host::WindowRecord{1, rcv_top, screen_right, rcv_bottom, 1, 1};

    con_.window(1, menu_top, screen_right, menu_bottom);
    bool first_line = true;
    for (const MenuCommand& c : menu_commands) {
        // The word is a string_view, so its length is passed along; the empty string padded to
        // c.blanks makes the gap. column_after_word() counts the same widths, so the two must
        // change together.
        con_.cprintf("%c.%.*s%*s", c.letter, static_cast<int>(c.word.size()), c.word.data(),
                     c.blanks, "");
        if (!c.line_end) continue;
        if (first_line) con_.cprintf("Baud: %d  COM%d", baud_rate, com_port);
        con_.putch('\n');
        first_line = false;
    }
    show_speed();
    show_duration();
    show_address();
}

// Writes into the gap that the menu line leaves after the word: "A.Speed:" fills columns 1 to 8,
// so the code goes to column 9. The menu area must be the active window.
void CommandTerminal::show_speed() {
    con_.gotoxy(column_after_word('A'), 1);
    con_.cprintf("%c", speed_code);
}

// Four digits with leading zeros overwrite the old value completely: 5 after 2000 shows as 0005.
// This relies on build_choice() refusing more than 9999.
void CommandTerminal::show_duration() {
    con_.gotoxy(column_after_word('B'), 1);
    con_.cprintf("%04u", static_cast<unsigned>(duration));
}

void CommandTerminal::show_address() {
    con_.gotoxy(column_after_word('C'), 1);
    con_.cprintf("%03u", static_cast<unsigned>(address));
}

// Leaves the frame where run() picks it up, replacing the previous one. The result is true so that
// build_choice() can return it directly. The address fits a byte because build_choice() accepts
// only values in the device range.
bool CommandTerminal::take(const protocol::Command& command) {
    const std::vector<std::uint8_t> frame =
        protocol::build_frame(static_cast<std::uint8_t>(address), command);
    std::copy(frame.begin(), frame.end(), str);  // 16 bytes at most: the buffer holds 100
    lngth = static_cast<std::uint16_t>(frame.size());
    return true;
}

bool CommandTerminal::build_choice(char choice) {
    using namespace protocol;
    const MenuCommand& c = menu_command(choice);
    switch (c.action) {
        case Action::set_speed: {
            // The key arrives in capitals, so f and s work too; another key leaves the speed as it
            // was.
            const std::uint8_t code = prompt_char("Enter the speed, F or S: ");
            if (code == 'F' || code == 'S') {
                speed_code = static_cast<char>(code);
                show_speed();
            }
            return false;
        }
        case Action::set_duration:
            if (auto v = prompt_uint("Enter the azimuth jog duration (0 - 9999): ");
                v && *v <= 9999) {
                duration = *v;
                show_duration();
            }
            return false;
        case Action::set_address:
            if (auto v = prompt_uint("Enter the device address (49 - 111): ");
                v && *v >= lowest_address && *v <= highest_address) {
                address = *v;
                show_address();
            }
            discard_line_input();
            return false;
        case Action::query_id:
            return take(query_id());
        case Action::query:
            return take(query());
        case Action::query_name: {
            // The test that follows asks whether a number was typed, not whether it is zero: a
            // typed 0 is sent.
            const auto sat_index = prompt_uint("Enter the sat_index: ");
            if (!sat_index) return false;  // no number typed: nothing to send
            return take(query_name(*sat_index));
        }
        case Action::auto_move: {
            // In the order of the letters in the prompt, as code - 'A' is the index: D picks
            // target.
            constexpr AutoPolarization pols[] = {AutoPolarization::h, AutoPolarization::v,
                                                 AutoPolarization::none, AutoPolarization::target};
            const char code = prompt_alpha_display_rcv(
                "Enter polarization code, A.H_pol  B.V_pol  C.None  D.Go_To_Target_Pol:", 'D');
            discard_line_input();
            read_sat_name();
            // The name is sent in capitals, and shown so from here on.
            for (char* p = sat_name; *p; ++p)
                *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
            return take(auto_move(pols[code - 'A'], sat_name));
        }
        case Action::jog:
            return take(jog(c.jog, static_cast<JogSpeed>(speed_code), duration));
        case Action::pol:
            return take(polarizer(c.pol));
        case Action::fixed:
            // Calls through the row's pointer without a test, so each row with Action::fixed must
            // name a command function in the table.
            return take(c.command());
        case Action::misc_typed: {
            // Read into two variables in sequence, because C++ does not fix the order in which
            // function arguments are evaluated.
            const std::uint8_t first = prompt_char("Enter the first parameter: ");
            const std::uint8_t second = prompt_char("Enter the second parameter: ");
            return take(misc(static_cast<char>(first), static_cast<char>(second)));
        }
        case Action::exit:
            break;
    }
    return false;
}

void CommandTerminal::wait_for_key_or_line() {
    platform_.pump.wait_until(
        [this] { return platform_.keyboard.queued() > 0 || kit_.input_waiting(com_port); },
        std::nullopt);
}

// Alternates between keyboard and line: takes a key only if one is waiting, shows what has
// arrived, then sleeps until either has more. The prompt keeps its place because
// display_rcv_data() restores window and cursor. Keys outside A to limit are dropped without an
// echo.
char CommandTerminal::prompt_alpha_display_rcv(const char* prompt_str, char limit) {
    con_.cputs(prompt_str);
    for (;;) {
        if (con_.key_waiting()) {
            const host::Key k = con_.read_key();
            const std::uint8_t c = upper(k.ascii);
            if (!k.extended() && c >= 'A' && c <= static_cast<std::uint8_t>(limit)) {
                con_.putch(c);
                con_.putch('\n');
                return static_cast<char>(c);
            }
        }
        display_rcv_data();
        wait_for_key_or_line();
    }
}

// Blocks on the keyboard alone, which suits start_up(), where the port is not open yet and nothing
// can be received.
char CommandTerminal::prompt_alpha(const char* prompt_str, char limit) {
    con_.cputs(prompt_str);
    for (;;) {
        const host::Key k = con_.read_key();
        const std::uint8_t c = upper(k.ascii);
        if (!k.extended() && c >= 'A' && c <= static_cast<std::uint8_t>(limit)) {
            con_.putch(c);
            con_.putch('\n');
            return static_cast<char>(c);
        }
    }
}

std::optional<std::uint16_t> CommandTerminal::prompt_uint(const char* prompt_str) {
    con_.cputs(prompt_str);
    return parse_uint(con_.read_line(uint_line_chars));
}

std::uint8_t CommandTerminal::prompt_char(const char* prompt_str) {
    con_.cputs(prompt_str);
    const host::Key k = con_.read_key_echo();
    const std::uint8_t c = upper(k.ascii);
    if (c != '\n') con_.putch('\n');
    return c;
}

// Lines are read whole, up to and with their Enter, so no typed line input is ever left over
// to discard; keys typed ahead stay for the prompts that follow.
void CommandTerminal::discard_line_input() {}

// Up to 19 characters. Only the characters the 7-bit line carries as themselves (0x20 to
// 0x7E) go into the name: a character with the top bit set would reach the controller cut
// to a control character.
void CommandTerminal::read_sat_name() {
    con_.cputs("Enter the satellite name: ");
    // One less than the buffer, so the terminator still fits at index 19 when all 19 characters
    // are kept. Dropped characters leave no gap, since n advances only for kept ones.
    const std::string line = con_.read_line(sat_name_size - 1);
    std::size_t n = 0;
    for (char c : line) {
        const auto b = static_cast<std::uint8_t>(c);
        if (b >= 0x20 && b <= 0x7E) sat_name[n++] = c;
    }
    sat_name[n] = '\0';
}

// Both forms take 8 columns, "41 'A'  " or "03 ...  ", on which last_entry_col depends: the ninth
// entry starts at column 65 and leaves the cursor at 73, past 70.
void CommandTerminal::write_entry(std::uint8_t byte) {
    if (byte >= 0x20 && byte <= 0x7E)
        con_.cprintf("%02x '%c'  ", byte, byte);
    else
        con_.cprintf("%02x ...  ", byte);
}

void CommandTerminal::display_xmit_data(host::WindowRecord& xmit_window, const std::uint8_t* frame,
                                        std::uint16_t count) {
    host::WindowRecord saved;
    host::window_swap_curr_new(con_, saved, xmit_window);
    for (std::uint16_t i = 0; i < count; ++i) {
        // A frame begins on a fresh line unless the cursor is already at column 1. A 16-byte frame
        // takes two lines, of 9 and 7 entries.
        if ((i == 0 && con_.wherex() != 1) || con_.wherex() > last_entry_col)
            host::window_newline(con_);
        write_entry(frame[i]);
    }
    // The record must be saved before the restore, while the transmit area and its cursor are
    // still active.
    xmit_window = host::window_save(con_);
    host::window_restore(con_, saved);
}

void CommandTerminal::display_rcv_data() {
    host::WindowRecord saved;
    bool active = false;
    for (;;) {
        std::uint8_t ch = 0;
        std::uint16_t count = 0, status = 0;
        const int result = kit_.rdch_a1(com_port, ch, count, status);
        // Tested before the result, because an error must be shown even when the call delivers no
        // character.
        const bool error = (status & line_status::error_mask) != 0;
        // Nothing waiting, or no port to read from: a result without a character and without
        // a receive error ends the reading.
        if (!error && result != 0) break;
        // The window is switched at the first thing to show, so a call that finds nothing leaves
        // the screen alone.
        if (!active) {
            host::window_swap_curr_new(con_, saved, rcv_window_info);
            active = true;
        }
        if (error) {
            host::window_newline(con_);
            con_.cprintf("Status Error: %04x  ", static_cast<unsigned>(status));
            // A server that turned the connection away: the status word says only "hung up",
            // so its words follow, as the panel's error 55 and the open error say them.
            for (const std::string& line : wrap_lines(kit_.take_hang_up_reason(com_port))) {
                if (con_.wherex() != 1) host::window_newline(con_);
                con_.put_glyphs(line);
            }
            rcv_after_status_ = true;
            continue;
        }
        // Asked before shown() is told of this byte, so the answer rests on the bytes before it.
        // Bytes read with an error never reach the separator.
        const bool new_reply = reply_separator.starts_new_reply();
        if (new_reply || rcv_after_status_ || con_.wherex() > last_entry_col)
            host::window_newline(con_);
        rcv_after_status_ = false;
        write_entry(ch);
        reply_separator.shown(ch);
    }
    // saved is filled only when the window was switched, so there is nothing to restore otherwise.
    if (active) {
        rcv_window_info = host::window_save(con_);
        host::window_restore(con_, saved);
    }
}

}  // namespace cmdterm
