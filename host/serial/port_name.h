#pragma once
// What a port's name means: the name the environment gives port 1 or 2, and whether a name is
// a network address (opened through host/net/) rather than a device path.
#include <string>
#include <string_view>

#include "host/serial/serial_port.h"

namespace host {

// The device of port 1 or 2: MX8K_COM1 or MX8K_COM2 when set, else /dev/ttyS0 or /dev/ttyS1.
// A variable that is set but empty is a mistake, never the hardware port; and while
// MX8K_NO_BUILTIN_PORTS is set (the test suite sets it) the built-in devices are refused too,
// so that nothing can reach the machine's own serial ports by accident. A refused name
// returns "" and fills error (bad_name).
std::string serial_device_for(int port, SerialError& error);

// Whether a port name is meant as a network address (it starts with a scheme, "xxx://"),
// rather than a device path.
bool is_network_name(std::string_view name);

}  // namespace host
