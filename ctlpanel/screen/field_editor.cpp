// The one-line field editor and the value selection built on it.
#include <charconv>
#include <cmath>
#include <string>

#include "ctlpanel/screen/screen.h"

namespace panel {
namespace {

constexpr std::uint8_t bell = 7;

bool is_digit(int c) {
    return c >= '0' && c <= '9';
}

std::uint8_t upper(std::uint8_t c) {
    return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
}

// s with the character at position p (from 1) taken out and a space put at the end.
void remove_at(std::string& s, int p) {
    // "ABCD" with p = 2 becomes "ACD ". The space keeps the length, so that the next redraw wipes
    // the last character's old cell.
    if (static_cast<std::size_t>(p) <= s.size()) s.erase(static_cast<std::size_t>(p) - 1, 1);
    s += ' ';
}

// s with the character at position p replaced by ch; a shorter s gets ch at its end.
void overwrite_at(std::string& s, int p, char ch) {
    // "ABCD" with p = 2 and 'X' becomes "AXCD". With p = 5, "AB" becomes "ABX": the gap is not
    // filled. p must be at least 1.
    const std::size_t before = static_cast<std::size_t>(p) - 1;
    std::string out = s.substr(0, before);
    out += ch;
    if (s.size() > static_cast<std::size_t>(p)) out += s.substr(static_cast<std::size_t>(p));
    s = std::move(out);
}

// The first n characters of s, then the separator, then `blanks` spaces.
void cut_with_separator(std::string& s, int n, char separator, int blanks) {
    // With n = 5, a point and 2 blanks, "12345678" becomes "12345.  "; whatever stood after the
    // cut is lost.
    s = s.substr(0, static_cast<std::size_t>(n)) + separator +
        std::string(static_cast<std::size_t>(std::max(blanks, 0)), ' ');
}

// The last four characters of "000" and the number's digits.
std::string four_digits(long v) {
    // 20 gives "00020" and so "0020"; 0 gives "0000". Above 9999 the leading digits are lost, so
    // callers keep to smaller numbers.
    const std::string padded = "000" + number_digits(static_cast<double>(v));
    return padded.substr(padded.size() - 4);
}

void drop_trailing_spaces(std::string& s) {
    s.erase(s.find_last_not_of(' ') + 1);
}

// What a field shows of a text: no more than its width, so that nothing lands beside it.
std::string_view shown(const std::string& s, int width) {
    return std::string_view(s).substr(0, static_cast<std::size_t>(std::max(width, 0)));
}

}  // namespace

// Edits a copy of the text and reports in `code` how the edit ended. Only Enter, Space and Tab
// store the copy in `text`; Esc, the arrows, the page keys and the function keys drop it. A key
// that the field's type does not take may also end the edit: `code` then stays by_rule and the
// copy is dropped too. On every way out `text` loses its trailing spaces and is drawn again, so a
// dropped edit disappears from the screen.
void Screen::edit_field(int column, int row, int width, int type, std::string& text, int& code) {
    std::string s = text;
    const std::string blank(static_cast<std::size_t>(std::max(width, 0)), ' ');
    cursor_to(row, column);
    console_.cursor_off();
    console_.put_glyphs(blank);
    // Yellow marks the value as offered; the first change, or the end of the edit, draws it in
    // black.
    set_colours(colour::yellow, colour::light_grey);
    cursor_to(row, column);
    console_.put_glyphs(shown(s, width));

    const auto rewrite = [&] {
        cursor_to(row, column);
        set_colours(colour::black, colour::light_grey);
        console_.put_glyphs(shown(s, width));
    };

    // The cell the cursor is on, from 1 to width + 1. Past the last cell the cursor stays hidden
    // and typed characters are ignored until Left or Backspace brings it back.
    int p = 1;
    code = exit_code::by_rule;
    bool ended_by_rule = false;
    while (code == exit_code::by_rule && !ended_by_rule) {
        if (p <= width) {
            cursor_to(row, column + p - 1);
            console_.cursor_on();
        }
        const host::Key k = keyboard_.read_key();
        console_.cursor_off();
        namespace sc = host::scan;
        if (k.is_char('\x1b')) {
            code = exit_code::esc;
        } else if (k.is_char('\r')) {
            code = exit_code::enter;
            text = s;
        } else if (k.is_extended(sc::down)) {
            code = exit_code::down;
        } else if (k.is_extended(sc::up)) {
            code = exit_code::up;
        } else if (k.is_extended(sc::pgdn)) {
            code = exit_code::pgdn;
        } else if (k.is_extended(sc::pgup)) {
            code = exit_code::pgup;
        } else if (k.is_extended(sc::f2)) {
            code = exit_code::f2;
        } else if (k.is_extended(sc::f3)) {
            code = exit_code::f3;
        } else if (k.is_char(' ')) {
            code = exit_code::space;
            text = s;
        } else if (k.is_char('\t')) {
            code = exit_code::tab;
            text = s;
        } else if (k.is_extended(sc::left)) {
            if (p > 1) --p;
        } else if (k.is_extended(sc::right)) {
            if (p < width) ++p;
        } else if (k.is_char('\b')) {
            // With "ABCD" and the cursor on cell 3, the cursor moves to cell 2 and the text
            // becomes "ACD ". On cell 1 there is nothing to take out.
            if (p > 1) {
                --p;
                remove_at(s, p);
                rewrite();
            }
        } else if (k.is_extended(sc::del)) {
            if (p <= width) {
                remove_at(s, p);
                rewrite();
            }
        } else if (p <= width) {
            // Letters are taken in upper case. 0 stands for an extended key not handled above,
            // which the digit and upper-case types refuse like a wrong character.
            const int c = k.extended() ? 0 : upper(k.ascii);
            bool rejected = false;
            switch (type) {
                case field_type::choice_list:
                case field_type::number_by_1:
                    // These values are changed with Up and Down, so a typed character ends the
                    // edit untaken. select_value then edits a choice list anew, but returns
                    // by_rule to its own caller for number_by_1.
                    ended_by_rule = true;
                    break;
                case field_type::upper_text:
                    if (c < 32 || c > 90) {
                        console_.putch(bell);
                        rejected = true;
                    }
                    break;
                case field_type::digit_choice:
                    // A wrong key sounds the bell and the edit goes on, whereas the types with a
                    // point end it.
                    if (!is_digit(c)) {
                        console_.putch(bell);
                        rejected = true;
                    }
                    break;
                case field_type::colon_at_3:
                    if (p == 3) {
                        // The character typed on cell 3 moves on to cell 4, behind the colon: "12"
                        // and then 3 gives "12:3".
                        s = s.substr(0, 2) + ':' + (s.size() > 3 ? s.substr(3) : std::string());
                        p = 4;
                    }
                    break;
                case field_type::point_at_6:
                    if (!is_digit(c)) {
                        console_.putch(bell);
                        ended_by_rule = true;
                    } else if (p == 6) {
                        // The digit typed on cell 6 lands on cell 7. In a field 8 wide, "12345"
                        // and then 6 gives "12345.  " and then "12345.6 ".
                        cut_with_separator(s, 5, '.', width - 6);
                        p = 7;
                    }
                    break;
                case field_type::point_at_2:
                    // The first digit must be 5, 6 or 7. Typing 6 over "5.85" gives "6.85"; a 2
                    // after it cuts the text to "6." and makes it "6.2".
                    if (!is_digit(c) || (p == 1 && (c < '5' || c > '7'))) {
                        console_.putch(bell);
                        ended_by_rule = true;
                    } else if (p == 2) {
                        cut_with_separator(s, 1, '.', 0);
                        p = 3;
                    }
                    break;
                case field_type::number_by_10:
                    // Digits only, and no separator: the jog duration goes into frames as
                    // four digits. A digit on the first cell begins a new number.
                    if (!is_digit(c)) {
                        console_.putch(bell);
                        ended_by_rule = true;
                    } else if (p == 1) {
                        // Typing 5 over "0120" leaves "5" and blanks, not "5120".
                        s = std::string(static_cast<std::size_t>(std::max(width, 0)), ' ');
                    }
                    break;
                default:
                    break;
            }
            // An extended key has no character to type into the text.
            if (!ended_by_rule && !rejected && c != 0) {
                overwrite_at(s, p, static_cast<char>(c));
                ++p;
                rewrite();
            }
        }
    }

    // Callers rely on this trimming: choose_value compares the result with table texts that are
    // trimmed too.
    drop_trailing_spaces(text);
    show_field(column, row, width, text);
}

void Screen::show_field(int column, int row, int width, const std::string& text) {
    set_colours(colour::black, colour::light_grey);
    cursor_to(row, column);
    // Clears the cells first, so that a shorter text leaves nothing of a longer one behind.
    console_.put_glyphs(std::string(static_cast<std::size_t>(std::max(width, 0)), ' '));
    cursor_to(row, column);
    console_.put_glyphs(shown(text + std::string(20, ' '), width));
}

// Repeats edit_field, changing the text on Up and Down, until a key ends the selection. In the
// list types only Enter, Esc and Space do so, and other codes such as Tab start the edit again;
// the number types return on every code but the two arrows. The remaining types are edited once.
void Screen::select_value(int column, int row, int width, int type, std::string& text,
                          const ChoiceTable& choices, int count, int& code, int field) {
    // Starts at choice 1 whatever `text` holds, so with two choices the first Up and the first
    // Down both show choice 2.
    int i = 1;
    for (;;) {
        edit_field(column, row, width, type, text, code);
        switch (type) {
            case field_type::choice_list:
            case field_type::digit_choice:
            case field_type::point_at_2:
                if (code == exit_code::down) {
                    if (--i < 1) i = count;
                    text = choices(i, field);
                } else if (code == exit_code::up) {
                    if (++i > count) i = 1;
                    text = choices(i, field);
                } else if (code == exit_code::enter || code == exit_code::esc ||
                           code == exit_code::space) {
                    return;
                }
                break;
            case field_type::number_by_1:
            case field_type::number_by_10: {
                const long step = type == field_type::number_by_1 ? 1 : 10;
                const long lowest = whole_number(choices(1, field)).value_or(0);
                const long highest = whole_number(choices(2, field)).value_or(0);
                // Empty when the text is no whole number or lies outside the range. Down then
                // starts from the highest value and Up from the lowest.
                const std::optional<long> now = number_in_range(text, choices, field);
                long v = 0;
                if (code == exit_code::down) {
                    v = now ? *now - step : highest;
                    // Passing an end goes to the other one: in a range of 10 to 990 with step 10,
                    // Down from 15 gives 5 and so 990, and Up from 985 gives 995 and so 10.
                    if (v < lowest) v = highest;
                } else if (code == exit_code::up) {
                    v = now ? *now + step : lowest;
                    if (v > highest) v = lowest;
                } else {
                    // A number typed into a type-8 field is kept as its four digits.
                    if (type == field_type::number_by_10 &&
                        (code == exit_code::enter || code == exit_code::space ||
                         code == exit_code::tab)) {
                        // A number outside the range is left as typed, for the caller to judge.
                        // One inside it is drawn again, since edit_field has already shown it
                        // without its leading zeros: "50" becomes "0050".
                        if (const auto typed = number_in_range(text, choices, field)) {
                            text = four_digits(*typed);
                            show_field(column, row, width, text);
                        }
                    }
                    return;
                }
                // Not drawn here, because the next pass through edit_field shows it.
                text = type == field_type::number_by_10 ? four_digits(v)
                                                        : number_digits(static_cast<double>(v));
                break;
            }
            default:
                return;
        }
    }
}

// At most seven significant digits and no sign: -20 gives "20", and 12345678 gives "1.234568e+07".
std::string number_digits(double v) {
    char buf[32];
    const auto res =
        std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::general, 7);
    return std::string(buf, res.ptr);
}

// Reads the number at the start of a text and ignores what follows: " -12.5AB" gives -12.5, and a
// second point ends the number. A text that starts with no number gives 0, so a caller cannot tell
// it from a real zero.
double numeric_value(std::string_view text) {
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string_view::npos) return 0;
    bool negative = false;
    // The sign is taken off by hand, since from_chars does not accept a leading '+'.
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    std::size_t end = i;
    bool point = false;
    while (end < text.size() && (is_digit(text[end]) || (text[end] == '.' && !point))) {
        point = point || text[end] == '.';
        ++end;
    }
    double v = 0;
    const auto digits = text.substr(i, end - i);
    if (digits.empty() || digits == ".") return 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), v, std::chars_format::fixed);
    return negative ? -v : v;
}

// Stricter than numeric_value: apart from spaces around it the text must be digits throughout.
// "0050" gives 50, while "12A", "1 2", "-5" and a number too large for a long give nothing.
std::optional<long> whole_number(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return std::nullopt;
    const std::string_view digits = text.substr(first, text.find_last_not_of(' ') + 1 - first);
    long v = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // The test of the first character refuses a minus sign, which from_chars would accept.
    if (error != std::errc() || end != digits.data() + digits.size() || !is_digit(digits[0]))
        return std::nullopt;
    return v;
}

// Both ends belong to the range. A field whose first two choices are missing or are not numbers
// allows no value, as the table returns an empty text for what it does not hold.
std::optional<long> number_in_range(std::string_view text, const ChoiceTable& choices, int field) {
    const std::optional<long> v = whole_number(text);
    const std::optional<long> lowest = whole_number(choices(1, field));
    const std::optional<long> highest = whole_number(choices(2, field));
    if (!v || !lowest || !highest || *v < *lowest || *v > *highest) return std::nullopt;
    return v;
}

}  // namespace panel
