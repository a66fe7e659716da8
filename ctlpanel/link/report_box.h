#pragma once
// The report box of the main screen (main-window rows 14 to 16 from column 45), where the
// pop-ups show: the error pop-up's message line and prompt one row below the alarm pop-up's,
// and the short "AUTOPOL ENABLED" warning. Knows nothing of keys or the beep: the link runs
// the pop-ups.
#include <cstddef>
#include <string_view>

#include "ctlpanel/screen/screen.h"

namespace panel {

inline constexpr int popup_attr = 0xF4;    // blinking red on light grey
inline constexpr int warning_attr = 0x74;  // red on light grey

enum class Popup { error, alarm };

class ReportBox {
  public:
    explicit ReportBox(Screen& screen) : screen_(screen) {}

    // The message line ("ERROR:..." or "ALARM:"), then its screen row coloured from column 45
    // to 75; printed first and coloured after, so that it shows highlighted.
    void show(Popup p, std::string_view line);
    // "Press ENTER to Continue" under the message line, in the window's colours.
    void prompt(Popup p);
    // Both lines blanked in the window's colours (the alarm's takes the system status with it).
    void clear(Popup p);

    void show_autopol_warning();
    void clear_autopol_warning();

  private:
    Screen& screen_;
    std::size_t shown_ = 0;  // the length of the last message line
};

}  // namespace panel
