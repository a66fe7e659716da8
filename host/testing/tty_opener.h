#pragma once
// An opener of the devices alone, for tests and measurements on pseudo-terminals: the name
// MX8K_COM1 or MX8K_COM2 gives is always a device path here, never a network address.
#include <cstddef>
#include <memory>
#include <string>

#include "host/serial/port_name.h"
#include "host/serial/port_opener.h"
#include "host/serial/tty_serial_port.h"

namespace host {

// Opens the devices that serial_device_for() names.
class TtySerialOpener final : public SerialOpener {
  public:
    std::unique_ptr<SerialPort> open(int port, int baud, std::size_t rx_capacity,
                                     SerialError& error) override {
        const std::string device = serial_device_for(port, error);
        if (error) return nullptr;
        return TtySerialPort::open(device, baud, rx_capacity, error);
    }
};

}  // namespace host
