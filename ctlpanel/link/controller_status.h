#pragma once
// The controller as the panel last read it: the outcome and text of the last exchange, the
// status of the last status reply read whole, the flags the status poll raises, and the
// satellite names. The device link writes it; the main program and the dialogs read it.
#include <array>
#include <optional>
#include <string>

#include "protocol/replies.h"

namespace panel {

inline constexpr int max_satellites = 40;  // names 1 to 40; entry 0 is not used
inline constexpr int max_controllers = 4;  // controllers 0 to 4; the panel uses 1
inline constexpr int sat_name_length = 10;

struct ControllerStatus {
    bool controller_online = true;  // the outcome of the last exchange
    std::string controller_state = "ON LINE";
    std::string reply;  // the last reply; after a success without its checksum
    // The last status reply the poll read whole (and showed).
    std::optional<protocol::StatusReply> status;
    bool autopol_enabled = false;

    // Set by a status poll from the reply; cleared once the alarm pop-up has been shown.
    bool az_fault = false;
    bool el_fault = false;
    bool system_alarm = false;
    // Set whenever the alarm pop-up is shown; cleared by the move watch.
    bool alarm_seen = false;

    bool sat_list_loaded = false;
    // sat_names[satellite][controller], satellites 1 to sat_count.
    std::array<std::array<std::string, max_controllers + 1>, max_satellites + 1> sat_names{};
    int sat_count = 0;
};

}  // namespace panel
