#pragma once
// What a program is given to run on: the clock, the pump it waits in, the cell screen, the
// keyboard, the console text services, the speaker and the way serial ports are opened. The
// real programs get the terminal and termios; the tests get fakes through the same types.
#include <cstddef>
#include <memory>
#include <string>

#include "host/cell_screen.h"
#include "host/clock.h"
#include "host/console.h"
#include "host/event_pump.h"
#include "host/keyboard.h"
#include "host/serial_port.h"
#include "host/speaker.h"

namespace host {

class SerialOpener {
  public:
    virtual ~SerialOpener() = default;
    // Opens serial port `port` (1 = COM1, 2 = COM2, ...) at `baud`. The port is registered
    // with the pump by the caller. On failure returns null and fills `error`.
    virtual std::unique_ptr<SerialPort> open(int port, int baud, std::size_t rx_capacity,
                                             SerialError& error) = 0;
};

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

struct Platform {
    Clock& clock;
    EventPump& pump;
    CellScreen& screen;
    Keyboard& keyboard;
    Console& console;
    Speaker& speaker;
    SerialOpener& serial;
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
