#pragma once
// The serial port on a device of this machine: a serial adapter or a pseudo-terminal, set up
// through termios.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include <termios.h>

#include "host/serial/serial_port.h"

namespace host {

// A real serial device (or pseudo-terminal) through termios: 7 data bits, even parity, 1 stop
// bit, raw, no flow control, modem lines ignored, DTR and RTS raised, held exclusively.
class TtySerialPort final : public SerialPort {
  public:
    static std::unique_ptr<TtySerialPort> open(const std::string& device, int baud,
                                               std::size_t rx_capacity, SerialError& error);
    ~TtySerialPort() override;
    TtySerialPort(const TtySerialPort&) = delete;
    TtySerialPort& operator=(const TtySerialPort&) = delete;

    SerialError write(std::span<const std::uint8_t> bytes) override;
    int poll_fd() const override { return hung_up_ ? -1 : fd_; }
    void on_ready(short revents) override;
    // The descriptor is let go on a hang-up, which may be seen outside on_ready() too.
    bool tells_changes() const override { return true; }

    const std::string& device() const { return device_; }
    // Discards what the device has received but the program has not yet read.
    void flush_device_input();

  protected:
    // VMIN: poll() reports the device readable only once that many bytes are in (VTIME 0).
    void set_wake_count(std::size_t bytes) override;
    void take_in_device() override;

  private:
    TtySerialPort(int fd, std::string device, std::size_t rx_capacity);
    void check_counters();

    int fd_;
    std::string device_;
    bool hung_up_ = false;
    bool counters_supported_ = true;
    termios settings_{};  // as set at the opening
    struct Counters {
        int frame = 0, overrun = 0, parity = 0, brk = 0, buf_overrun = 0;
    } counters_;
};

// Whether termios has this data rate.
bool baud_supported(int baud);

}  // namespace host
