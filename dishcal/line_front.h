#pragma once
// The calculator without a screen, for scripts and records: the entries come one a line from
// an input stream in the order the screen asks for them, and each accepted value and each
// result goes out as a plain line, its label padded so that the value starts at column 30 as
// on the screen. A line that is not a valid entry is skipped (with a note on the error stream)
// and the next line is read for the same value.
#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "dishcal/calibration.h"

namespace dishcal {

class LineFront final : public CalibrationFront {
  public:
    LineFront(std::istream& in, std::ostream& out, std::ostream& err)
        : in_(in), out_(out), err_(err) {}

    std::optional<double> double_input(int col, int row, std::string_view msg_str) override;
    std::optional<std::int32_t> long_input(int col, int row, std::string_view msg_str) override;
    void entry_refused(int row) override;
    void entry_accepted(int row) override;
    // Ends the calculation: a script's typo is not taken for another satellite.
    bool below_horizon(int row, double longitude, double elevation) override;
    void show_error(std::string_view msg) override;
    void show_results(const std::array<std::int32_t, 6>& results) override;

  private:
    template <class Parse>
    auto read_entry(int row, Parse parse) -> decltype(parse(std::string_view{}));
    // The next line without its line feed, cut to the length the screen takes.
    bool next_line(std::string& line);
    void print_row(int row, std::string_view value);

    std::istream& in_;
    std::ostream& out_;
    std::ostream& err_;
    std::size_t line_no_ = 0;
    std::string pending_;  // the value just read, as it is shown
    std::string why_;      // a reason for the next refusal note, when there is one to give
    int last_row_ = 0;
};

// The whole calculator on streams; returns the exit status. c holds the entries and results.
int run_line_calculator(std::istream& in, std::ostream& out, std::ostream& err);
int run_line_calculator(std::istream& in, std::ostream& out, std::ostream& err, Calibration& c);

}  // namespace dishcal
