// The status poll: a Query, its reply decoded into the main screen's fields, and the alarm
// pop-up when an axis or the controller reports a fault.
#include <string>

#include "ctlpanel/link/link.h"
#include "ctlpanel/link/status_tables.h"

namespace panel {
namespace {

// Reply positions count from 1 at STX.
int code_at(const std::string& reply, int position) {
    return static_cast<unsigned char>(reply[static_cast<std::size_t>(position - 1)]);
}

std::string field(const std::string& reply, int position, int width) {
    return reply.substr(static_cast<std::size_t>(position - 1), static_cast<std::size_t>(width));
}

void to_lower(std::string& s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

}  // namespace

void Link::poll_status() {
    send_command(state_.address_byte, command::query, "");
    if (!state_.controller_online) return;
    const std::string& reply = state_.reply;  // 37 bytes at least, after a success

    auto text_of = [this](const StatusTable& table, int index, int position) {
        const auto text = table.at(index);
        if (!text)
            fail(error_number::bad_status_code,
                 "status character " + std::to_string(code_at(state_.reply, position)) +
                     " at reply position " + std::to_string(position) + " is outside its table");
        return *text;
    };

    std::string name = field(reply, 4, 10);
    std::string mark = "ON SATELLITE";
    const int sat = code_at(reply, 14);
    if (sat & 1) {
        to_lower(name);
        mark = std::string(12, ' ');
    } else if (sat & 2) {
        name = std::string(10, ' ');
        mark = std::string(12, ' ');
    }
    const std::string az = field(reply, 15, 5);
    const std::string el = field(reply, 20, 5);
    const std::string pol = field(reply, 25, 2);

    const int pol_char = code_at(reply, 27);
    const bool autopol = (pol_char & 8) != 0;
    const std::string_view autopol_text = autopol ? "Enabled " : "Disabled";
    const std::string_view letter = text_of(pol_state_text, pol_char - (autopol ? 40 : 32), 27);
    const int az_code = code_at(reply, 28);
    const std::string_view az_text = text_of(az_status_text, az_code, 28);
    const int el_code = code_at(reply, 29);
    const std::string_view el_text = text_of(el_status_text, el_code, 29);
    const std::string_view pol_text = text_of(pol_motion_text, code_at(reply, 30), 30);
    const int sys_code = code_at(reply, 31);
    const std::string_view sys_text = text_of(system_status_text, sys_code, 31);

    // Only a reply read whole changes the panel's state: one the panel cannot read (error 9
    // above) leaves the automatic polarization and the alarms as they were.
    state_.autopol_enabled = autopol;
    if (az_code > 39) state_.az_fault = true;
    if (el_code > 39) state_.el_fault = true;
    if (sys_code != 32) state_.system_alarm = true;

    screen_.print_at(8, 18, name);
    screen_.print_at(8, 29, mark);
    screen_.print_at(9, 18, az);
    screen_.print_at(10, 18, el);
    screen_.print_at(11, 21, pol);
    screen_.print_at(11, 29, letter);
    screen_.print_at(9, 29, az_text);
    screen_.print_at(10, 29, el_text);
    screen_.print_at(11, 32, pol_text);
    screen_.print_at(13, 18, state_.jog_duration);
    screen_.print_at(14, 18, autopol_text);
    screen_.print_at(15, 18, state_.controller_state);
    screen_.print_at(14, 52, sys_text);

    if (state_.az_fault || state_.el_fault || state_.system_alarm) {
        state_.alarm_seen = true;
        show_alarm();
        state_.az_fault = state_.el_fault = state_.system_alarm = false;
    }
}

void Link::show_alarm() {
    screen_.print_at(14, 45, "ALARM:");
    screen_.QATTR(15, 45, 1, 31, popup_attr);
    std::optional<host::Key> last;
    if (platform_.keyboard.key_waiting()) last = platform_.keyboard.read_key();
    screen_.print_at(15, 45, "Press ENTER to Continue");
    beep();
    wait_for_enter(last);
    screen_.print_at(14, 45, std::string(26, ' '));
    screen_.print_at(15, 45, std::string(26, ' '));
}

}  // namespace panel
