#pragma once
// The calculator on the text screen: the banner on row 1, the data area (rows 3 to 19) with its
// labels and the values from column 30, the message area (rows 21 to 25) with the help text of
// the value being asked for. Entries are typed in the data area and echoed there.
#include <optional>
#include <string>
#include <string_view>

#include "dishcal/calibration.h"
#include "host/term/console.h"
#include "host/term/text_window.h"

namespace dishcal {

class ScreenFront final : public CalibrationFront {
  public:
    explicit ScreenFront(host::Console& console) : con_(console) {}

    host::WindowRecord data_window{1, 3, 80, 19};
    host::WindowRecord msg_window{1, 21, 80, 25};

    // Clears the screen, prints the banner and the labels; the data area is left active.
    void draw();

    std::optional<double> double_input(int col, int row, std::string_view msg_str) override;
    std::optional<std::int32_t> long_input(int col, int row, std::string_view msg_str) override;
    // Says so in the message area, in place of the help, and asks again.
    bool below_horizon(int row, double longitude, double elevation) override;
    void show_error(std::string_view msg) override;
    // The results, the closing text, and the cursor on row 24 of the whole screen.
    void show_results(const std::array<std::int32_t, 6>& results) override;

  private:
    template <class Parse>
    auto read_entry(int col, int row, std::string_view msg_str, Parse parse)
        -> decltype(parse(std::string_view{}));
    void repaint_below(int row);

    host::Console& con_;
    std::string note_;  // shown in place of the next entry's help text
};

// The whole calculator on a console; returns the exit status. c holds the entries and results.
int run_screen_calculator(host::Console& console);
int run_screen_calculator(host::Console& console, Calibration& c);

}  // namespace dishcal
