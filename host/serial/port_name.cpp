/*
 * Picks the device name for a port from the environment or the built-in paths, and tells network
 * names from paths by their prefix.
 */
#include "host/serial/port_name.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace host {

std::string serial_device_for(int port, SerialError& error) {
    error = SerialError{};
    // Any number other than 2 takes the names of port 1.
    const std::string name = port == 2 ? "MX8K_COM2" : "MX8K_COM1";
    const std::string builtin = port == 2 ? "/dev/ttyS1" : "/dev/ttyS0";
    if (const char* v = std::getenv(name.c_str())) {
        if (*v) return v;
        error = SerialError{SerialFault::bad_name, 0, "", name + " is set but empty"};
        return "";
    }
    if (std::getenv("MX8K_NO_BUILTIN_PORTS")) {
        error = SerialError{SerialFault::bad_name, 0, "",
                            name + " is not set, and the built-in " + builtin +
                                " is refused while MX8K_NO_BUILTIN_PORTS is set"};
        return "";
    }
    return builtin;
}

bool is_network_name(std::string_view name) {
    const std::size_t colon = name.find("://");
    if (colon == std::string_view::npos || colon == 0) return false;
    return std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
    });
}

}  // namespace host
