/*
 * Turns a decoded status reply into texts and prints them at fixed places in the main window.
 * status_fields looks up and checks everything without touching the screen; show prints its
 * result. A reply with a status character outside its table therefore leaves the screen as it was.
 * The smaller methods overwrite one field between polls.
 */
#include "ctlpanel/link/status_view.h"

#include "protocol/status_codes.h"
#include "protocol/status_texts.h"

namespace panel {
namespace {

// Main-window positions of the fields: the value columns after the captions of the main
// screen ("   Satellite:" to "  Controller:" in column 3), the texts after the positions.
struct Place {
    int row, column;
};
constexpr Place name_at{8, 18}, mark_at{8, 29}, azimuth_at{9, 18}, elevation_at{10, 18},
    polarizer_at{11, 21}, letter_at{11, 29}, az_text_at{9, 29}, el_text_at{10, 29},
    pol_text_at{11, 32}, jog_duration_at{13, 18}, autopol_at{14, 18}, controller_at{15, 18},
    system_at{14, 52};

std::string lower_case(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

host::Result<StatusFields> status_fields(const protocol::StatusReply& r) {
    StatusFields f;
    f.name = r.name;
    f.mark = "ON SATELLITE";
    // Near a satellite the name stays, but in lower case: "SAT A1" shows as "sat a1". Blanks are
    // spaces, not empty texts, so that they cover what an earlier poll printed: 12 for "ON
    // SATELLITE", 10 for a full name.
    if (r.near_satellite()) {
        f.name = lower_case(f.name);
        f.mark = std::string(12, ' ');
    } else if (r.no_satellite()) {
        f.name = std::string(10, ' ');
        f.mark = std::string(12, ' ');
    }
    f.azimuth = r.azimuth;
    f.elevation = r.elevation;
    f.polarizer = r.polarizer;
    f.autopol = r.autopol();

    struct Lookup {
        const protocol::StatusTable& table;
        int index;
        std::string_view what;
        // The character as a number for the failure text, 'A' as 65; the index may differ from it,
        // as for the polarization.
        int code;
        std::string_view& text;
    };
    const Lookup lookups[] = {
        {protocol::pol_state_text, r.polarization_index(), "polarization", r.polarization,
         f.letter},
        {protocol::az_status_text, r.az_status, "azimuth status", r.az_status, f.az_text},
        {protocol::el_status_text, r.el_status, "elevation status", r.el_status, f.el_text},
        {protocol::pol_motion_text, r.pol_status, "polarizer status", r.pol_status, f.pol_text},
        {protocol::system_status_text, r.system_status, "system status", r.system_status,
         f.system_text},
    };
    for (const Lookup& l : lookups) {
        const auto text = l.table.at(l.index);
        if (!text)
            return host::Result<StatusFields>::failure("the " + std::string(l.what) +
                                                       " character " + std::to_string(l.code) +
                                                       " is outside its table");
        // Fills f through the reference. Only a view is kept, so the table's text must outlive the
        // fields.
        l.text = *text;
    }
    f.az_fault = protocol::axis_fault(r.az_status);
    f.el_fault = protocol::axis_fault(r.el_status);
    f.system_alarm = protocol::system_alarm(r.system_status);
    return f;
}

void StatusView::show(const StatusFields& f, std::string_view jog_duration,
                      std::string_view controller_state) {
    auto at = [this](Place p, std::string_view text) { screen_.print_at(p.row, p.column, text); };
    at(name_at, f.name);
    at(mark_at, f.mark);
    at(azimuth_at, f.azimuth);
    at(elevation_at, f.elevation);
    at(polarizer_at, f.polarizer);
    at(letter_at, f.letter);
    at(az_text_at, f.az_text);
    at(el_text_at, f.el_text);
    at(pol_text_at, f.pol_text);
    at(jog_duration_at, jog_duration);
    // 8 wide: "Enabled" with a space covers all of an earlier "Disabled".
    at(autopol_at, f.autopol ? "Enabled " : "Disabled");
    at(controller_at, controller_state);
    // "ALARM:" takes columns 45 to 50 of this row, so the text at 52 completes it. It has to be
    // there before the pop-up colours the row.
    at(system_at, f.system_text);
}

void StatusView::show_controller_state(std::string_view state) {
    screen_.print_at(controller_at.row, controller_at.column, state);
}

// Covers columns 32 to 40 once a jog key's last poll is done; the next poll prints the motion text
// again.
void StatusView::blank_polarizer() {
    screen_.print_at(pol_text_at.row, pol_text_at.column, std::string(9, ' '));
}

void StatusView::show_aborted() {
    // Padded to 12 to cover all of "ON SATELLITE".
    screen_.print_at(mark_at.row, mark_at.column, "ABORTED     ");
}

}  // namespace panel
