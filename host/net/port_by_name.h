#pragma once
// The programs' way of opening a serial port: the name that MX8K_COM1 or MX8K_COM2 gives
// (serial_device_for) is a device path, opened through termios, or a network address,
// "tcp://HOST:PORT" or "rfc2217://HOST:PORT", connected on the event pump. Nothing above the
// platform layer knows which.
#include <cstddef>
#include <memory>
#include <string>

#include "host/core/event_pump.h"
#include "host/serial/port_opener.h"
#include "host/serial/serial_port.h"

namespace host {

class PortOpener final : public SerialOpener {
  public:
    explicit PortOpener(EventPump& pump) : pump_(pump) {}
    std::unique_ptr<SerialPort> open(int port, int baud, std::size_t rx_capacity,
                                     SerialError& error) override;

  private:
    EventPump& pump_;
};

// Opens a port by its name, as PortOpener does after reading the environment.
std::unique_ptr<SerialPort> open_port_named(const std::string& name, int baud,
                                            std::size_t rx_capacity, EventPump& pump,
                                            SerialError& error);

}  // namespace host
