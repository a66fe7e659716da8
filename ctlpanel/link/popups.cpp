// The error pop-up: one highlighted line in the report box, "Press ENTER to Continue" under
// it, a beep, and a wait for Enter.
#include <algorithm>
#include <string>

#include "ctlpanel/link/link.h"

namespace panel {

void Link::show_error(std::string_view message) {
    popup(message, true);
}

void Link::show_comm_error(int number) {
    popup(comm_error_text(number), false);
}

void Link::popup(std::string_view message, bool flush_first) {
    if (flush_first) flush_keyboard();
    screen_.print_at(15, 45, "ERROR:" + std::string(message));
    screen_.QATTR(16, 45, 1, 31, popup_attr);
    std::optional<host::Key> last;
    if (platform_.keyboard.key_waiting()) last = platform_.keyboard.read_key();
    screen_.print_at(16, 45, "Press ENTER to Continue");
    beep();
    wait_for_enter(last);
    screen_.print_at(15, 45, std::string(std::max<std::size_t>(26, 6 + message.size()), ' '));
    screen_.print_at(16, 45, std::string(23, ' '));
}

void Link::wait_for_enter(std::optional<host::Key> last) {
    while (!last || last->ascii != 13) last = platform_.keyboard.read_key();
}

}  // namespace panel
