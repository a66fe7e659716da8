#include "ctlpanel/link/report_box.h"

#include <algorithm>
#include <string>

namespace panel {
namespace {

constexpr int column = 45;  // main-window column of every line
constexpr int highlight_width = 31;

struct Lines {
    int row;           // main-window row of the message line; the prompt is one row below
    int erase_prompt;  // spaces that blank the prompt line (the message line takes 26)
};
constexpr Lines lines_of(Popup p) {
    return p == Popup::error ? Lines{15, 23} : Lines{14, 26};
}
// "ERROR:" followed by "Modem Not Responding"; a longer line is blanked to its own length.
constexpr std::size_t erase_message = 26;

}  // namespace

void ReportBox::show(Popup p, std::string_view line) {
    const Lines l = lines_of(p);
    shown_ = line.size();
    screen_.print_at(l.row, column, line);
    // QATTR takes screen positions: the message line's screen row, from screen column 45.
    screen_.QATTR(l.row + 1, column, 1, highlight_width, popup_attr);
}

void ReportBox::prompt(Popup p) {
    screen_.print_at(lines_of(p).row + 1, column, "Press ENTER to Continue");
}

void ReportBox::clear(Popup p) {
    const Lines l = lines_of(p);
    screen_.print_at(l.row, column, std::string(std::max(erase_message, shown_), ' '));
    screen_.print_at(l.row + 1, column, std::string(static_cast<std::size_t>(l.erase_prompt), ' '));
}

void ReportBox::show_autopol_warning() {
    screen_.print_at(15, column, "AUTOPOL ENABLED");
    screen_.QATTR(16, column, 1, highlight_width, warning_attr);
}

void ReportBox::clear_autopol_warning() {
    screen_.print_at(15, column, std::string(15, ' '));
}

}  // namespace panel
