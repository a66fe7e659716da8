// The status poll: a Query, its reply decoded and shown in the main screen's fields, and the
// alarm pop-up when an axis or the controller reports a fault.
#include "ctlpanel/link/link.h"

namespace panel {

protocol::StatusReply Link::status_reply() {
    // After a success the reply is 37 bytes at least: always long enough.
    const auto decoded = protocol::decode_status(status_.reply);
    if (!decoded) fail(error_number::unreadable_reply, decoded.reason());
    return *decoded;
}

void Link::poll_status() {
    send_command(settings_.address_byte, protocol::query());
    if (!status_.controller_online) return;
    const protocol::StatusReply reply = status_reply();
    const auto fields = status_fields(reply);
    // A reply the panel cannot read shows nothing and changes no flag.
    if (!fields) fail(error_number::bad_status_code, fields.reason());

    status_.status = reply;
    status_.autopol_enabled = fields->autopol;
    if (fields->az_fault) status_.az_fault = true;
    if (fields->el_fault) status_.el_fault = true;
    if (fields->system_alarm) status_.system_alarm = true;
    status_view_.show(*fields, settings_.jog_duration, status_.controller_state);

    if (status_.az_fault || status_.el_fault || status_.system_alarm) {
        status_.alarm_seen = true;
        show_alarm();
        status_.az_fault = status_.el_fault = status_.system_alarm = false;
    }
}

void Link::show_alarm() {
    // The system text printed by the poll completes the line ("ALARM: Low Battery").
    run_popup(Popup::alarm, "ALARM:");
}

}  // namespace panel
