#pragma once
// An in-memory serial line for tests: what the program writes goes to a peer (the simulator
// model, a scripted controller), and the peer's bytes arrive on the fake clock.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "host/serial/port_opener.h"
#include "host/serial/serial_port.h"

namespace host::testing {

class LinePeer {
  public:
    virtual ~LinePeer() = default;
    // Bytes the program wrote, at now_us.
    virtual void receive(std::span<const std::uint8_t> bytes, std::int64_t now_us) = 0;
    // When the next byte for the program arrives, if one is coming.
    virtual std::optional<std::int64_t> next_byte_due() const = 0;
    // The bytes that have arrived by now_us.
    virtual std::vector<std::uint8_t> take_bytes(std::int64_t now_us) = 0;
};

class MemorySerialPort final : public SerialPort {
  public:
    MemorySerialPort(const Clock& clock, LinePeer& peer, std::size_t rx_capacity)
        : SerialPort(rx_capacity), clock_(clock), peer_(peer) {}

    SerialError write(std::span<const std::uint8_t> bytes) override;
    std::optional<std::int64_t> due_us() const override;
    void on_due(std::int64_t now_us) override;

    // Every byte the program wrote, in order.
    const std::vector<std::uint8_t>& written() const { return written_; }
    void clear_written() { written_.clear(); }

    // Faults: the next write fails; the line hangs up (every later write fails too); line
    // status bits come with the next bytes.
    void fail_next_write(SerialError e) { next_write_error_ = std::move(e); }
    void hang_up();
    // The line ends with this error, as a network port whose server turns it away ("Port
    // already in use") and closes the connection.
    void hang_up(SerialError why);
    void inject_line_status(const LineStatus& s) { note_line_status(s); }
    // An event the port tells its note sink, as a network port tells its connections.
    void tell(std::string_view what, std::string_view detail) const { note(what, detail); }

  private:
    const Clock& clock_;
    LinePeer& peer_;
    std::vector<std::uint8_t> written_;
    SerialError next_write_error_;
    bool hung_up_ = false;
};

// A peer whose answers the test lays down in advance: each frame the program writes takes the
// next answer, whose bytes arrive `delay_us` after the write, `per_byte_us` apart.
class ScriptedPeer final : public LinePeer {
  public:
    struct Answer {
        std::vector<std::uint8_t> bytes;
        std::int64_t delay_us = 0;
        std::int64_t per_byte_us = 0;
    };
    ScriptedPeer& answer(std::vector<std::uint8_t> bytes, std::int64_t delay_us = 0,
                         std::int64_t per_byte_us = 0);
    ScriptedPeer& silence();  // the next write gets no answer
    // Bytes that arrive at a given time whatever the program writes (noise, a late reply).
    void send_at(std::int64_t at_us, std::vector<std::uint8_t> bytes);

    void receive(std::span<const std::uint8_t> bytes, std::int64_t now_us) override;
    std::optional<std::int64_t> next_byte_due() const override;
    std::vector<std::uint8_t> take_bytes(std::int64_t now_us) override;

    const std::vector<std::vector<std::uint8_t>>& writes() const { return writes_; }

  private:
    struct Pending {
        std::int64_t at_us;
        std::uint8_t byte;
    };
    std::deque<Answer> answers_;
    std::deque<Pending> pending_;  // in time order
    std::vector<std::vector<std::uint8_t>> writes_;
};

// Hands out in-memory ports connected to a peer, or fails as the test says.
class FakeSerialOpener final : public SerialOpener {
  public:
    explicit FakeSerialOpener(const Clock& clock) : clock_(clock) {}
    void connect(LinePeer* peer) { peer_ = peer; }
    void fail_with(SerialError e) { error_ = std::move(e); }
    void succeed() { error_ = SerialError{}; }

    std::unique_ptr<SerialPort> open(int port, int baud, std::size_t rx_capacity,
                                     SerialError& error) override;

    // The port handed out last (null before the first open); the opener does not own it.
    MemorySerialPort* last() const { return last_; }
    int opens() const { return opens_; }
    int last_port() const { return last_port_; }
    int last_baud() const { return last_baud_; }

  private:
    const Clock& clock_;
    LinePeer* peer_ = nullptr;
    SerialError error_;
    MemorySerialPort* last_ = nullptr;
    int opens_ = 0, last_port_ = 0, last_baud_ = 0;
};

}  // namespace host::testing
