#pragma once
// The "Antenna Jog" box at the top of the main window, as the jog panel shows it: its labels
// while the panel runs, the highlight of the key under way, and the box greyed again with only
// its frame and title when the panel is left. Knows nothing of keys or commands.
#include "ctlpanel/screen/screen.h"

namespace panel {

inline constexpr int jog_normal_attr = 0x71;     // blue on light grey
inline constexpr int jog_highlight_attr = 0x7E;  // yellow on light grey
inline constexpr int jog_grey_attr = 0x78;       // dark grey on light grey, as the main screen
inline constexpr int jog_blank_attr = 0x77;

// A key's place, counted from the panel's origin (screen row 1, column 42): its label's
// highlight starts at screen row `row` + 1, column `column` + 42.
struct JogPlace {
    int row = 0;
    int column = 0;
};

class JogBox {
  public:
    explicit JogBox(Screen& screen) : screen_(screen) {}

    // The labels, then the box in the panel's colour.
    void open();
    // The 5 cells of a key's label, yellow (on) or in the panel's colour.
    void highlight(JogPlace place, bool on);
    // The box greyed with its frame and title only.
    void close();

  private:
    Screen& screen_;
};

}  // namespace panel
