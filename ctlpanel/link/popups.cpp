// The pop-ups: one highlighted line in the report box, "Press ENTER to Continue" under it, a
// beep, and a wait for Enter; and the short warning of automatic polarization.
#include <string>

#include "ctlpanel/link/link.h"

namespace panel {

void Link::show_error(std::string_view message) {
    flush_keyboard();
    run_popup(Popup::error, "ERROR:" + std::string(message));
}

void Link::show_comm_error(int number) {
    run_popup(Popup::error, "ERROR:" + comm_error_text(number));
}

void Link::run_popup(Popup p, std::string_view line) {
    report_box_.show(p, line);
    // A key waiting from before is read once: an Enter typed already closes the pop-up.
    std::optional<host::Key> last;
    if (platform_.keyboard.key_waiting()) last = platform_.keyboard.read_key();
    report_box_.prompt(p);
    beep();
    wait_for_enter(last);
    report_box_.clear(p);
}

void Link::wait_for_enter(std::optional<host::Key> last) {
    while (!last || last->ascii != 13) last = platform_.keyboard.read_key();
}

void Link::autopol_warning() {
    report_box_.show_autopol_warning();
    beep();
    platform_.pump.sleep_ms(500);
    report_box_.clear_autopol_warning();
}

}  // namespace panel
