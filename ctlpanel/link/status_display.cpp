// The status poll: a Query, its reply decoded into the main screen's fields, and the alarm
// pop-up when an axis or the controller reports a fault.
#include <string>

#include "ctlpanel/link/link.h"
#include "ctlpanel/link/status_tables.h"
#include "protocol/replies.h"

namespace panel {
namespace {

void to_lower(std::string& s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

}  // namespace

// Runs one Query exchange and works in three stages: decode and look up every text, then update
// the flags, then print. The order matters because a lookup can throw, and by then nothing has
// been printed and no flag changed. It does not return from an alarm until Enter is read.
void Link::poll_status() {
    send_command(state_.address_byte, command::query, "");
    // The exchange has already shown its pop-up; the fields keep what the last good poll printed.
    if (!state_.controller_online) return;
    // 37 bytes at least, after a success: always long enough.
    const auto decoded = protocol::decode_status(state_.reply);
    if (!decoded) fail(error_number::unreadable_reply, decoded.reason());
    const protocol::StatusReply& reply = *decoded;

    // Looks up one status character and leaves the poll through fail() when the table has no
    // entry; code is passed separately because the index may differ from the character reported.
    auto text_of = [this](const StatusTable& table, int index, std::string_view what, int code) {
        const auto text = table.at(index);
        if (!text)
            fail(error_number::bad_status_code, "the " + std::string(what) + " character " +
                                                    std::to_string(code) + " is outside its table");
        return *text;
    };

    std::string name = reply.name;
    std::string mark = "ON SATELLITE";
    // Near a satellite the name is shown in lower case without the mark. The 12 spaces match the
    // length of "ON SATELLITE", so an earlier mark is wiped.
    if (reply.near_satellite()) {
        to_lower(name);
        mark = std::string(12, ' ');
    } else if (reply.no_satellite()) {
        name = std::string(10, ' ');
        mark = std::string(12, ' ');
    }

    const bool autopol = reply.autopol();
    // The trailing space makes both words 8 characters, so "Enabled" fully covers an earlier
    // "Disabled".
    const std::string_view autopol_text = autopol ? "Enabled " : "Disabled";
    const std::string_view letter =
        text_of(pol_state_text, reply.polarization_index(), "polarization", reply.polarization);
    const int az_code = reply.az_status;
    const std::string_view az_text = text_of(az_status_text, az_code, "azimuth status", az_code);
    const int el_code = reply.el_status;
    const std::string_view el_text = text_of(el_status_text, el_code, "elevation status", el_code);
    const std::string_view pol_text =
        text_of(pol_motion_text, reply.pol_status, "polarizer status", reply.pol_status);
    const int sys_code = reply.system_status;
    const std::string_view sys_text =
        text_of(system_status_text, sys_code, "system status", sys_code);

    // Only a reply read whole changes the panel's state: one the panel cannot read (error 9
    // above) leaves the automatic polarization and the alarms as they were.
    state_.autopol_enabled = autopol;
    // Codes above 39 are faults: 39 leaves the flag alone, 40 sets it. A normal code does not
    // clear it; that happens after the pop-up. For the system status, anything but a space (32) is
    // an alarm.
    if (az_code > 39) state_.az_fault = true;
    if (el_code > 39) state_.el_fault = true;
    if (sys_code != 32) state_.system_alarm = true;

    screen_.print_at(8, 18, name);
    screen_.print_at(8, 29, mark);
    screen_.print_at(9, 18, reply.azimuth);
    screen_.print_at(10, 18, reply.elevation);
    screen_.print_at(11, 21, reply.polarizer);
    screen_.print_at(11, 29, letter);
    screen_.print_at(9, 29, az_text);
    screen_.print_at(10, 29, el_text);
    screen_.print_at(11, 32, pol_text);
    screen_.print_at(13, 18, state_.jog_duration);
    screen_.print_at(14, 18, autopol_text);
    screen_.print_at(15, 18, state_.controller_state);
    screen_.print_at(14, 52, sys_text);

    // alarm_seen outlives the three fault flags, so that a move watch can see after the poll that
    // an alarm was shown and end.
    if (state_.az_fault || state_.el_fault || state_.system_alarm) {
        state_.alarm_seen = true;
        show_alarm();
        state_.az_fault = state_.el_fault = state_.system_alarm = false;
    }
}

// A key typed before the alarm is read once, ahead of the prompt, so an Enter already waiting
// closes the pop-up after the beep. Any other key is dropped and the wait goes on.
void Link::show_alarm() {
    screen_.print_at(14, 45, "ALARM:");
    screen_.QATTR(15, 45, 1, 31, popup_attr);
    std::optional<host::Key> last;
    if (platform_.keyboard.key_waiting()) last = platform_.keyboard.read_key();
    screen_.print_at(15, 45, "Press ENTER to Continue");
    beep();
    wait_for_enter(last);
    // 26 spaces from column 45 reach column 70, so the system status printed at column 52 is
    // blanked too, until the next good poll prints it again.
    screen_.print_at(14, 45, std::string(26, ' '));
    screen_.print_at(15, 45, std::string(26, ' '));
}

}  // namespace panel
