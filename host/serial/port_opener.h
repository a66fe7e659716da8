#pragma once
// How a program gets a serial port: an opener that the platform provides (the programs' one,
// host/net/port_by_name.h, opens a device or a network port by its name; the tests have
// in-memory lines), and the port held registered with the event pump for as long as it is
// open.
#include <cstddef>
#include <memory>
#include <string>

#include "host/core/event_pump.h"
#include "host/serial/serial_port.h"

namespace host {

class SerialOpener {
  public:
    virtual ~SerialOpener() = default;
    // Opens serial port `port` (1 = COM1, 2 = COM2, ...) at `baud`. The port is registered
    // with the pump by the caller. On failure returns null and fills `error`.
    virtual std::unique_ptr<SerialPort> open(int port, int baud, std::size_t rx_capacity,
                                             SerialError& error) = 0;
};

// A serial port registered with a pump for as long as it is held.
class OpenPort {
  public:
    OpenPort() = default;
    OpenPort(EventPump& pump, std::unique_ptr<SerialPort> port)
        : port_(std::move(port)), reg_(std::make_unique<SourceRegistration>(pump, *port_)) {}
    ~OpenPort() { reset(); }
    OpenPort(OpenPort&&) = default;
    OpenPort& operator=(OpenPort&& o) noexcept {
        if (this != &o) {
            reset();
            port_ = std::move(o.port_);
            reg_ = std::move(o.reg_);
        }
        return *this;
    }

    explicit operator bool() const { return port_ != nullptr; }
    SerialPort* operator->() const { return port_.get(); }
    SerialPort& operator*() const { return *port_; }
    SerialPort* get() const { return port_.get(); }
    void reset() {
        reg_.reset();  // unregister before the port goes
        port_.reset();
    }

  private:
    std::unique_ptr<SerialPort> port_;
    std::unique_ptr<SourceRegistration> reg_;
};

}  // namespace host
