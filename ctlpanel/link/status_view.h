#pragma once
// The main screen's position and status fields, drawn from a status reply as decoded: what
// each field shows (the satellite name and its mark by the satellite character's bits, the
// texts of the status characters from their tables, the positions as received) and where it
// stands in the main window. Knows nothing of the exchange.
#include <string>
#include <string_view>

#include "ctlpanel/screen/screen.h"
#include "host/core/result.h"
#include "protocol/replies.h"

namespace panel {

struct StatusFields {
    std::string name;  // as received, in lower case near a satellite, blank with none
    std::string mark;  // "ON SATELLITE" or blank
    std::string azimuth, elevation, polarizer;
    std::string_view letter, az_text, el_text, pol_text, system_text;  // from the tables
    bool autopol = false;
    bool az_fault = false, el_fault = false, system_alarm = false;
};

// What a status reply shows, or why it cannot be shown: a status character outside its table
// (the first one, in the order polarization, azimuth, elevation, polarizer, system).
host::Result<StatusFields> status_fields(const protocol::StatusReply& reply);

class StatusView {
  public:
    explicit StatusView(Screen& screen) : screen_(screen) {}

    // Every field, in this order: satellite name and mark, azimuth, elevation, polarization
    // and its letter, the azimuth, elevation and polarizer status, the jog duration, the
    // automatic polarization, the controller and the system status. Each text is printed at
    // its own length, so an empty table text leaves its field as it was.
    void show(const StatusFields& f, std::string_view jog_duration,
              std::string_view controller_state);
    // The Controller field alone ("OFFLINE" after an off-line answer).
    void show_controller_state(std::string_view state);
    // The polarizer field blanked, after each key of the jog panel.
    void blank_polarizer();
    // "ABORTED" over the satellite mark, after a move was aborted.
    void show_aborted();

  private:
    Screen& screen_;
};

}  // namespace panel
