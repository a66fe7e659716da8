/*
 * Runs the calculation on streams: read_entry takes lines until one parses, and the text of the
 * value waits in pending_ until run_calibration accepts it and print_row writes it out. Values and
 * results go to the output stream, refusals to the error stream with the line's number. A refusal
 * can come from read_entry, for a line that does not parse, or from run_calibration, for a number
 * out of range.
 */
#include "dishcal/line_front.h"

#include <istream>
#include <ostream>

#include "dishcal/texts.h"

namespace dishcal {
namespace {

// A label as a name in a sentence: without its colon.
std::string_view field_name(int row) {
    std::string_view l = label_of(row);
    if (!l.empty() && l.back() == ':') l.remove_suffix(1);
    return l;
}

}  // namespace

bool LineFront::next_line(std::string& line) {
    line.clear();
    bool any = false;
    char ch;
    // Characters beyond the limit are read and dropped, so the tail of a long line is not taken
    // for the next entry. An empty line still counts as a line, and so does a last one without a
    // line feed.
    while (in_.get(ch)) {
        any = true;
        if (ch == '\n') break;
        if (line.size() < max_entry_chars) line += ch;
    }
    if (any) ++line_no_;
    return any;
}

template <class Parse>
auto LineFront::read_entry(int row, Parse parse) -> decltype(parse(std::string_view{})) {
    std::string line;
    for (;;) {
        if (!next_line(line)) {
            out_.flush();
            err_ << "dishcal: input ended before " << field_name(row) << '\n';
            return std::nullopt;
        }
        if (auto v = parse(line)) return v;
        // Set just before the refusal that prints it; entry_refused clears it, so a later range
        // refusal does not repeat it.
        if (comma_decimal(line)) why_ = ": a comma in the number (decimals follow a point)";
        entry_refused(row);
    }
}

std::optional<double> LineFront::double_input(int, int row, std::string_view) {
    const auto v = read_entry(row, parse_double_entry);
    if (v) pending_ = format_double_value(*v);
    return v;
}

std::optional<std::int32_t> LineFront::long_input(int, int row, std::string_view) {
    const auto v = read_entry(row, parse_long_entry);
    if (v) pending_ = format_long_value(*v);
    return v;
}

// Only the line number: the line itself might hold anything, escape sequences included.
void LineFront::entry_refused(int row) {
    // Flushed first, so that rows and notes keep their order when both streams go to the same
    // place.
    out_.flush();
    err_ << "dishcal: line " << line_no_ << " refused for " << field_name(row) << why_ << '\n';
    why_.clear();
}

bool LineFront::below_horizon(int row, double longitude, double elevation) {
    out_.flush();
    err_ << "dishcal: line " << line_no_ << " refused for " << field_name(row)
         << ": the satellite at " << trimmed_value(longitude)
         << " stands below the horizon of this site (elevation " << trimmed_value(elevation)
         << " degrees), no count can have been read on it; no site file written\n";
    return false;
}

void LineFront::entry_accepted(int row) {
    print_row(row, pending_);
}

void LineFront::print_row(int row, std::string_view value) {
    // One empty line stands for a gap of any size, and none comes before the first row.
    if (last_row_ != 0 && row > last_row_ + 1) out_ << '\n';  // the screen's empty rows
    last_row_ = row;
    std::string text(label_of(row));
    // Columns count from 1, so a value at column 30 has 29 characters before it.
    if (text.size() < value_col - 1) text.resize(value_col - 1, ' ');
    out_ << text << value << '\n';
}

void LineFront::show_error(std::string_view msg) {
    out_ << msg;
    out_.flush();
}

void LineFront::show_results(const std::array<std::int32_t, 6>& results) {
    // The order of the array is the order of the rows, starting at row_first_result.
    for (std::size_t i = 0; i < results.size(); ++i)
        print_row(row_first_result + static_cast<int>(i), format_long_value(results[i]));
    out_ << '\n' << terminate_msg;
    out_.flush();
}

// For callers that need only the streams; visible_only stays false, so no horizon check is made.
int run_line_calculator(std::istream& in, std::ostream& out, std::ostream& err) {
    Calibration c;
    return run_line_calculator(in, out, err, c);
}

int run_line_calculator(std::istream& in, std::ostream& out, std::ostream& err, Calibration& c) {
    LineFront front(in, out, err);
    return run_calibration(c, front);
}

}  // namespace dishcal
