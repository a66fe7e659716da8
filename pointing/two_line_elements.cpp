/*
 * Turns the text of two-line element sets into ElementSet values, or into a message that says
 * where the text is wrong. The text is first cut into numbered lines without the blank ones; name
 * lines are cleaned apart, and each pair of data lines goes through one reader. That reader checks
 * the frame of both lines before it cuts a field, because fields are taken by fixed column.
 * Reading stops at the first fault, and no partly filled set is handed out. Line numbers are
 * passed in, so that a message can count within one set or within a whole file.
 */
#include "pointing/two_line_elements.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace pointing {
namespace {

// The width includes the checksum digit, so the sum itself runs over line_width - 1 columns.
constexpr std::size_t line_width = 69;
constexpr std::size_t longest_name = 80;  // names are 24 characters in the catalogues

std::string at(int line, std::size_t column) {
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Columns first..last (from 1) of the line.
std::string_view field(std::string_view line, std::size_t first, std::size_t last) {
    // Columns count from 1 and string positions from 0: columns 3 to 7 become substr(2, 5). substr
    // throws when the start lies past the end, so the line must have passed check_frame first.
    return line.substr(first - 1, last - first + 1);
}

// A decimal number: spaces before it, an optional sign, digits with at most one point, at least
// one digit, nothing after. No exponent, no "inf" or "nan": the value is always finite.
bool read_decimal(std::string_view text, double& out) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    const std::size_t start = i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    bool digit = false, point = false;
    // The scan decides the form, since from_chars alone would also take "1e5" or "inf". A space
    // after the number is refused as well.
    for (; i < text.size(); ++i) {
        if (is_digit(text[i])) {
            digit = true;
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (!digit) return false;
    std::string_view number = text.substr(start);
    // from_chars takes a leading minus but not a plus. A digit was found above, so number is not
    // empty and front() is valid.
    if (number.front() == '+') number.remove_prefix(1);
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), out);
    return ec == std::errc{} && end == number.data() + number.size() && std::isfinite(out);
}

// A whole number of digits, with spaces before it; all spaces reads as zero when blank_ok.
bool read_whole(std::string_view text, int& out, bool blank_ok) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i == text.size()) {
        out = 0;
        return blank_ok;
    }
    // There is no overflow check: the longest field passed in is the eccentricity's seven columns,
    // at most 9999999, which fits an int. A much wider field would need one.
    int value = 0;
    for (; i < text.size(); ++i) {
        if (!is_digit(text[i])) return false;
        value = value * 10 + (text[i] - '0');
    }
    out = value;
    return true;
}

// The packed form "sddddd-e" (or "+e"): a sign or space, five digits read after an implied
// point, and a power of ten: " 12345-3" is 0.12345e-3.
bool read_packed(std::string_view text, double& out) {
    // The fixed size makes text[0] to text[7] valid below.
    if (text.size() != 8) return false;
    const char sign = text[0];
    if (sign != ' ' && sign != '+' && sign != '-') return false;
    double mantissa = 0.0;
    for (std::size_t i = 1; i <= 5; ++i) {
        if (!is_digit(text[i])) return false;
        mantissa = mantissa * 10.0 + (text[i] - '0');
    }
    const char exp_sign = text[6];
    // A blank before the exponent's digit counts as plus.
    if ((exp_sign != '-' && exp_sign != '+' && exp_sign != ' ') || !is_digit(text[7])) return false;
    const int exponent = (exp_sign == '-' ? -1 : 1) * (text[7] - '0');
    // For "-11606-4" the mantissa is 11606 and the exponent -4, so 11606 * 1e-5 * 1e-4 gives
    // 0.000011606, which the sign then makes negative.
    out = mantissa * 1e-5 * std::pow(10.0, exponent);
    if (sign == '-') out = -out;
    return true;
}

bool printable(std::string_view text) {
    for (const char c : text) {
        // Where char is signed, bytes above 0x7F are negative and fail the first test; where it is
        // unsigned, they fail the second.
        if (c < ' ' || c > '~') return false;
    }
    return true;
}

// The line without its trailing spaces and "\r", checked for width, printable bytes, the line
// number in column 1, the blanks between fields and the checksum.
host::Result<void> check_frame(std::string_view line, int digit, int number,
                               std::initializer_list<std::size_t> blanks) {
    auto fault = [](std::string why) { return host::Result<void>::failure(std::move(why)); };
    // Only what lies beyond column 69 is cut, so a short line keeps its spaces and its fault names
    // the column after its real end. The caller's own view still has the tail, which no field
    // reaches.
    while (line.size() > line_width && (line.back() == ' ' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] < ' ' || line[i] > '~')
            return fault(at(number, i + 1) + "a byte that is not text");
    }
    // The two width tests make the fixed positions below valid, line[68] included.
    if (line.size() < line_width) {
        return fault(at(number, line.size() + 1) + "the line ends before column 69");
    }
    if (line.size() > line_width) return fault(at(number, line_width + 1) + "text after column 69");
    if (line[0] != static_cast<char>('0' + digit)) {
        return fault(at(number, 1) + "the line does not begin with " + std::to_string(digit));
    }
    for (const std::size_t column : blanks) {
        if (line[column - 1] != ' ') return fault(at(number, column) + "a space is expected here");
    }
    // Tested before the sum, so that a letter here is reported as such and not as a wrong
    // checksum.
    if (!is_digit(line[68])) return fault(at(number, 69) + "the checksum is not a digit");
    const int expected = element_line_checksum(line);
    if (line[68] - '0' != expected) {
        return fault(at(number, 69) + "checksum " + std::string(1, line[68]) +
                     ", the line sums to " + std::to_string(expected));
    }
    return {};
}

// One row of the table in read_lines. The pointer to member lets a single loop read, check and
// store the different angles.
struct DecimalField {
    std::size_t first, last;
    const char* what;
    double low, high;  // the value must lie in [low, high)
    double ElementSet::*member;
};

// The set in two lines, reported as lines n1 and n2.
host::Result<ElementSet> read_lines(std::string_view line1, std::string_view line2, int n1,
                                    int n2) {
    using Out = host::Result<ElementSet>;
    // The list holds the columns that must be blank between fields; a value that runs over into
    // such a gap is refused here instead of being cut short by field().
    if (const host::Result<void> framed = check_frame(line1, 1, n1, {2, 9, 18, 33, 44, 53, 62, 64});
        !framed) {
        return Out::failure(framed.reason());
    }
    if (const host::Result<void> framed = check_frame(line2, 2, n2, {2, 8, 17, 26, 34, 43, 52});
        !framed) {
        return Out::failure(framed.reason());
    }
    ElementSet set;
    if (!read_whole(field(line1, 3, 7), set.catalog_number, false)) {
        return Out::failure(at(n1, 3) + "the catalog number is not a number");
    }
    int second = 0;
    if (!read_whole(field(line2, 3, 7), second, false)) {
        return Out::failure(at(n2, 3) + "the catalog number is not a number");
    }
    // The values are compared, not the characters, so "  123" on one line matches "00123" on the
    // other.
    if (second != set.catalog_number) {
        return Out::failure(at(n2, 3) + "the catalog number differs from the first line's");
    }
    // Position 7 is column 8. A blank is accepted too and stored as a blank.
    set.classification = line1[7];
    if (set.classification != 'U' && set.classification != 'C' && set.classification != 'S' &&
        set.classification != ' ') {
        return Out::failure(at(n1, 8) + "the classification is not U, C or S");
    }
    set.designator = std::string(field(line1, 10, 17));
    while (!set.designator.empty() && set.designator.back() == ' ') set.designator.pop_back();

    int year = 0;
    // read_whole skips leading spaces, so " 8" would pass as 8 without the search for a blank.
    // "08" passes and gives 2008 below.
    if (field(line1, 19, 20).find(' ') != std::string_view::npos ||
        !read_whole(field(line1, 19, 20), year, false)) {
        return Out::failure(at(n1, 19) + "the epoch year is not two digits");
    }
    set.epoch_year = year < 57 ? 2000 + year : 1900 + year;
    const bool leap =
        (set.epoch_year % 4 == 0 && set.epoch_year % 100 != 0) || set.epoch_year % 400 == 0;
    if (!read_decimal(field(line1, 21, 32), set.epoch_day)) {
        return Out::failure(at(n1, 21) + "the epoch day is not a number");
    }
    // Day 1.0 is the start of 1 January, so the last day of a common year runs from 365.0 to just
    // below 366.0. Day 366.5 is accepted for 2008, a leap year, and refused for 2009.
    if (set.epoch_day < 1.0 || set.epoch_day >= (leap ? 367.0 : 366.0)) {
        return Out::failure(at(n1, 21) + "the epoch day is not a day of that year");
    }
    if (!read_decimal(field(line1, 34, 43), set.mean_motion_dot)) {
        return Out::failure(at(n1, 34) + "the mean motion's derivative is not a number");
    }
    if (std::fabs(set.mean_motion_dot) >= 1.0) {
        return Out::failure(at(n1, 34) + "the mean motion's derivative is out of range");
    }
    if (!read_packed(field(line1, 45, 52), set.mean_motion_ddot)) {
        return Out::failure(at(n1, 45) + "the mean motion's second derivative is not in the form " +
                            "sddddd-e");
    }
    if (!read_packed(field(line1, 54, 61), set.bstar)) {
        return Out::failure(at(n1, 54) + "the drag term is not in the form sddddd-e");
    }
    // This column is checked but not kept: ElementSet has no member for it.
    if (line1[62] != ' ' && !is_digit(line1[62])) {
        return Out::failure(at(n1, 63) + "the ephemeris type is not a digit");
    }
    // With true, a blank field reads as zero; the revolution number below is treated the same way.
    if (!read_whole(field(line1, 65, 68), set.element_number, true)) {
        return Out::failure(at(n1, 65) + "the element set number is not a number");
    }

    // The upper ends are exclusive, so an angle of 360.0 is refused. An inclination of exactly 180
    // is valid, and the added 1e-9 lets it pass the same test.
    const DecimalField angles[] = {
        {9, 16, "the inclination", 0.0, 180.0 + 1e-9, &ElementSet::inclination},
        {18, 25, "the right ascension of the node", 0.0, 360.0, &ElementSet::raan},
        {35, 42, "the argument of perigee", 0.0, 360.0, &ElementSet::arg_perigee},
        {44, 51, "the mean anomaly", 0.0, 360.0, &ElementSet::mean_anomaly},
    };
    for (const DecimalField& f : angles) {
        // The number is stored in the set before its range is checked; that does no harm, as a
        // fault drops the whole set.
        double& value = set.*f.member;
        if (!read_decimal(field(line2, f.first, f.last), value)) {
            return Out::failure(at(n2, f.first) + f.what + " is not a number");
        }
        if (value < f.low || value >= f.high) {
            return Out::failure(at(n2, f.first) + f.what + " is out of range");
        }
    }
    int eccentricity = 0;
    const std::string_view ecc = field(line2, 27, 33);
    // The point is implied before the first digit, so the zeros in front carry the scale:
    // "0006703" reads as 6703 and becomes 0.0006703. "   6703" is refused, not padded. Seven
    // digits keep the result below 1.
    if (ecc.find(' ') != std::string_view::npos || !read_whole(ecc, eccentricity, false)) {
        return Out::failure(at(n2, 27) + "the eccentricity is not seven digits");
    }
    set.eccentricity = eccentricity * 1e-7;
    if (!read_decimal(field(line2, 53, 63), set.mean_motion)) {
        return Out::failure(at(n2, 53) + "the mean motion is not a number");
    }
    // Nothing that orbits turns more than about 17 times a day; a low limit is the model's.
    if (set.mean_motion <= 0.0 || set.mean_motion >= 20.0) {
        return Out::failure(at(n2, 53) + "the mean motion is out of range");
    }
    if (!read_whole(field(line2, 64, 68), set.revolution, true)) {
        return Out::failure(at(n2, 64) + "the revolution number is not a number");
    }
    return set;
}

}  // namespace

// Letters, points, blanks and plus signs add nothing. The first line of the example in the header
// adds up to 157, so its digit is 7. A line shorter than 68 columns is summed as far as it goes.
int element_line_checksum(std::string_view line) {
    int sum = 0;
    for (std::size_t i = 0; i < line.size() && i < line_width - 1; ++i) {
        if (is_digit(line[i])) sum += line[i] - '0';
        if (line[i] == '-') sum += 1;
    }
    return sum % 10;
}

host::Result<ElementSet> read_element_lines(std::string_view line1, std::string_view line2) {
    return read_lines(line1, line2, 1, 2);
}

namespace {

struct NumberedLine {
    int number;  // in the text, from 1
    // A view into the caller's text, valid only as long as that text lives.
    std::string_view text;
};

// The text's lines that are not blank, "\r" taken off their ends.
std::vector<NumberedLine> lines_of(std::string_view text) {
    std::vector<NumberedLine> lines;
    // Blank lines are counted though not kept, so the numbers match the text: with a blank line
    // between two others, those two are 1 and 3. A line end at the very end of the text starts no
    // further line.
    for (int number = 1; !text.empty(); ++number) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.find_first_not_of(' ') != std::string_view::npos) lines.push_back({number, line});
    }
    return lines;
}

// A name line, without a leading "0 " and trailing spaces; or its fault, for line `number`.
host::Result<std::string> read_name(std::string_view n, int number) {
    using Name = host::Result<std::string>;
    const std::string where = "line " + std::to_string(number) + ": ";
    if (!printable(n)) return Name::failure(where + "the name holds a byte that is not text");
    if (n.size() > longest_name) {
        return Name::failure(where + "the name is longer than " + std::to_string(longest_name) +
                             " characters");
    }
    // The prefix goes first, then the spaces: "0 ISS  " becomes "ISS", and "0" followed only by
    // several spaces becomes an empty name.
    if (n.size() > 2 && n.substr(0, 2) == "0 ") n.remove_prefix(2);
    while (!n.empty() && n.back() == ' ') n.remove_suffix(1);
    return std::string(n);
}

// Two characters decide that a line starts a set; check_frame judges the rest of it later.
bool first_line(std::string_view line) {
    return line.size() >= 2 && line[0] == '1' && line[1] == ' ';
}

}  // namespace

host::Result<ElementSet> read_element_set(std::string_view text) {
    using Out = host::Result<ElementSet>;
    const std::vector<NumberedLine> lines = lines_of(text);
    if (lines.size() > 3) return Out::failure("more than three lines");
    if (lines.size() < 2) return Out::failure("an element set needs two lines");
    std::string name;
    if (lines.size() == 3) {
        host::Result<std::string> read = read_name(lines[0].text, 0);
        if (!read) return Out::failure(read.reason());
        name = *std::move(read);
    }
    // The data are the last two lines: they start at position 0 without a name line and at 1 with
    // one.
    const std::size_t first = lines.size() - 2;
    host::Result<ElementSet> set = read_element_lines(lines[first].text, lines[first + 1].text);
    if (!set) return set;
    ElementSet named = *set;
    named.name = std::move(name);
    return named;
}

host::Result<std::vector<ElementSet>> read_element_file(std::string_view text) {
    using Out = host::Result<std::vector<ElementSet>>;
    const std::vector<NumberedLine> lines = lines_of(text);
    std::vector<ElementSet> sets;
    std::string name;
    int name_line = 0;  // 0: no name waiting for its set
    // Each turn takes either one name line or the two lines of a set. name_line, not name, tells
    // whether a name is waiting, because a cleaned name can be empty.
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const NumberedLine& line = lines[k];
        if (!first_line(line.text)) {
            if (line.text.size() >= 2 && line.text[0] == '2' && line.text[1] == ' ') {
                return Out::failure("line " + std::to_string(line.number) +
                                    ": a set's second line without its first");
            }
            if (name_line != 0) {
                return Out::failure("line " + std::to_string(name_line) +
                                    ": a name line with no element set after it");
            }
            host::Result<std::string> read = read_name(line.text, line.number);
            if (!read) return Out::failure(read.reason());
            name = *std::move(read);
            name_line = line.number;
            continue;
        }
        // Guards the step to lines[++k] below.
        if (k + 1 == lines.size()) {
            return Out::failure("line " + std::to_string(line.number) +
                                ": the set's second line is missing");
        }
        // The second line is taken whatever it holds; check_frame refuses it unless it begins with
        // 2. This increment and the loop's own together pass both lines.
        const NumberedLine& second = lines[++k];
        host::Result<ElementSet> set =
            read_lines(line.text, second.text, line.number, second.number);
        if (!set) return Out::failure(set.reason());
        sets.push_back(*set);
        sets.back().name = std::move(name);
        // A moved-from string has no certain content, and the next set may come without a name, so
        // the name is emptied explicitly.
        name.clear();
        name_line = 0;
    }
    // Catches a name on the last line, which no further turn of the loop would notice.
    if (name_line != 0) {
        return Out::failure("line " + std::to_string(name_line) +
                            ": a name line with no element set after it");
    }
    if (sets.empty()) return Out::failure("no element set in the text");
    return sets;
}

}  // namespace pointing
