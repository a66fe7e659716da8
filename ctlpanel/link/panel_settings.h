#pragma once
// The control panel's link settings: as the configuration file holds them, and the values the
// link uses that are derived from them (the address byte, the jog duration of a frame). The
// main program owns them and changes them only at a (re)configuration; the link reads them.
#include <string>

namespace panel {

// The link settings as the configuration file holds them, as texts.
struct PanelConfig {
    int configured = 0;          // -1 once the configuration screen has been run
    std::string port;            // "1" or "2"
    std::string data_rate;       // "1200", "2400", "4800" or "9600"
    std::string device_address;  // "49" to "111"
    std::string jog_duration;    // as configured; see PanelSettings::jog_duration
};

struct PanelSettings {
    PanelConfig panel_config;
    std::string address_byte;  // one character: the device address as a byte
    int controller_number = 1;
    // The jog duration padded to the four digits of a jog frame.
    std::string jog_duration;
};

}  // namespace panel
