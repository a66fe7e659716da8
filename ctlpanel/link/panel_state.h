#pragma once
// The control panel's program-wide state: one object, alive from start-up to exit, that the
// main program, the device link and the dialogs share. A test builds a fresh one.
#include <array>
#include <string>

namespace panel {

inline constexpr int max_satellites = 40;  // names 1 to 40; entry 0 is not used
inline constexpr int max_controllers = 4;  // controllers 0 to 4; the panel uses 1
inline constexpr int sat_name_length = 10;

// The link settings as the configuration file holds them, as texts.
struct PanelConfig {
    int configured = 0;          // -1 once the configuration screen has been run
    std::string port;            // "1" or "2"
    std::string data_rate;       // "1200", "2400", "4800" or "9600"
    std::string device_address;  // "49" to "111"
    std::string jog_duration;    // as configured; see PanelState::jog_duration
};

// What the jog panel keeps from one key to the next, for the whole run: the place of the key
// last highlighted (row and column from the panel's origin) and the status polls that follow
// a key besides the first.
struct JogMemory {
    int row = 0;
    int column = 0;
    int extra_polls = 0;
};

struct PanelState {
    PanelConfig panel_config;
    std::string address_byte;  // one character: the device address as a byte
    int controller_number = 1;
    bool controller_online = true;  // the outcome of the last exchange
    std::string controller_state = "ON LINE";
    std::string reply;  // the last reply; after a success without its checksum
    bool sat_list_loaded = false;
    // sat_names[satellite][controller], satellites 1 to sat_count.
    std::array<std::array<std::string, max_controllers + 1>, max_satellites + 1> sat_names{};
    int sat_count = 0;
    std::array<std::string, max_satellites + 1> pick_list{};
    int menu_choice = 0;
    int dialog_key = 0;
    bool autopol_enabled = false;

    // Set by a status poll from the reply; cleared once the alarm pop-up has been shown.
    bool az_fault = false;
    bool el_fault = false;
    bool system_alarm = false;
    // Set whenever the alarm pop-up is shown; cleared by the move watch.
    bool alarm_seen = false;
    // Set by the space bar during a move watch.
    bool abort_requested = false;

    // The jog duration padded to the four digits of a jog frame.
    std::string jog_duration;
    JogMemory jog;
};

}  // namespace panel
