#pragma once
// Pieces the terminal's tests share: something that happens at a moment of the fake clock, and
// a serial device whose faults a test sets off by hand.
#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "host/core/event_pump.h"
#include "host/serial/serial_port.h"
#include "host/term/platform.h"

namespace cmdterm::testing {

// Runs f once when the clock reaches at_us, whatever the program is doing then.
class At final : public host::Source {
  public:
    At(host::EventPump& pump, std::int64_t at_us, std::function<void()> f)
        : at_us_(at_us), f_(std::move(f)), reg_(pump, *this) {}
    std::optional<std::int64_t> due_us() const override {
        return done_ ? std::nullopt : std::optional<std::int64_t>(at_us_);
    }
    void on_due(std::int64_t) override {
        done_ = true;
        f_();
    }

  private:
    std::int64_t at_us_;
    std::function<void()> f_;
    bool done_ = false;
    host::SourceRegistration reg_;
};

// A device that takes every write, receives what the test hands it and fails a read when told.
class HandPort final : public host::SerialPort {
  public:
    HandPort(std::size_t rx_capacity, int& alive) : SerialPort(rx_capacity), alive_(alive) {
        ++alive_;
    }
    ~HandPort() override { --alive_; }
    host::SerialError write(std::span<const std::uint8_t> bytes) override {
        written.insert(written.end(), bytes.begin(), bytes.end());
        return {};
    }
    void arrive(std::vector<std::uint8_t> bytes) { receive(bytes); }
    void fail_read() { latch_error({host::SerialFault::io_error, EIO, "/dev/hand"}); }
    // As a network port: the rate changed on the open port, with this outcome.
    std::optional<host::SerialError> change_rate(int baud) override {
        if (!rate_change) return std::nullopt;
        rates_asked.push_back(baud);
        return *rate_change;
    }

    std::vector<std::uint8_t> written;
    std::optional<host::SerialError> rate_change;  // none: opened again for a new rate
    std::vector<int> rates_asked;

  private:
    int& alive_;
};

// Opens HandPorts; refuses every rate but one when told to, as a device without that rate.
class HandOpener final : public host::SerialOpener {
  public:
    std::unique_ptr<host::SerialPort> open(int port, int baud, std::size_t rx_capacity,
                                           host::SerialError& error) override {
        ++opens;
        last_port_number = port;
        if (only_rate && baud != *only_rate) {
            error = {host::SerialFault::bad_setting, EINVAL, "/dev/hand"};
            return nullptr;
        }
        error = {};
        auto p = std::make_unique<HandPort>(rx_capacity, alive);
        p->rate_change = rate_change;
        last = p.get();
        return p;
    }

    std::optional<int> only_rate;
    std::optional<host::SerialError> rate_change;  // for the ports it hands out
    int opens = 0;
    int alive = 0;  // ports handed out and not yet closed
    int last_port_number = 0;
    HandPort* last = nullptr;
};

}  // namespace cmdterm::testing
