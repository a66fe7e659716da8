/*
 * Plays a serial line in memory, driven by the clock it is given. A write goes through the port to
 * its peer, stamped with the current time; the scripted peer turns its next answer into single
 * bytes queued by arrival time. The port reports the earliest of these as its due time, and
 * on_due() passes on what has arrived. Port and opener only refer to the peer, so it must outlive
 * them.
 */
#include "host/testing/memory_serial_port.h"

#include <algorithm>
#include <utility>

namespace host::testing {

SerialError MemorySerialPort::write(std::span<const std::uint8_t> bytes) {
    // Tested first, so a hung-up line leaves a pending one-time error unused.
    if (hung_up_) return SerialError{SerialFault::hang_up, 5, "memory"};
    if (next_write_error_) {
        SerialError e = std::move(next_write_error_);
        // Reset by hand, as a moved-from error need not read as no error. The failed write is
        // neither recorded nor seen by the peer.
        next_write_error_ = SerialError{};
        return e;
    }
    written_.insert(written_.end(), bytes.begin(), bytes.end());
    peer_.receive(bytes, clock_.now_us());
    return SerialError{};
}

std::optional<std::int64_t> MemorySerialPort::due_us() const {
    if (hung_up_) return std::nullopt;
    return peer_.next_byte_due();
}

void MemorySerialPort::on_due(std::int64_t now_us) {
    const std::vector<std::uint8_t> bytes = peer_.take_bytes(now_us);
    receive(bytes);
}

void MemorySerialPort::hang_up() {
    hang_up(SerialError{SerialFault::hang_up, 5, "memory"});
}

void MemorySerialPort::hang_up(SerialError why) {
    hung_up_ = true;
    latch_error(std::move(why));
}

ScriptedPeer& ScriptedPeer::answer(std::vector<std::uint8_t> bytes, std::int64_t delay_us,
                                   std::int64_t per_byte_us) {
    answers_.push_back(Answer{std::move(bytes), delay_us, per_byte_us});
    return *this;
}

ScriptedPeer& ScriptedPeer::silence() {
    // An empty answer still takes a place in the queue, so it uses up one write's turn.
    return answer({});
}

void ScriptedPeer::send_at(std::int64_t at_us, std::vector<std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) {
        // upper_bound inserts after bytes of equal time, which keeps an answer with no spacing in
        // its order.
        auto pos = std::upper_bound(pending_.begin(), pending_.end(), at_us,
                                    [](std::int64_t t, const Pending& p) { return t < p.at_us; });
        pending_.insert(pos, Pending{at_us, b});
    }
}

void ScriptedPeer::receive(std::span<const std::uint8_t> bytes, std::int64_t now_us) {
    writes_.emplace_back(bytes.begin(), bytes.end());
    if (answers_.empty()) return;
    Answer a = std::move(answers_.front());
    answers_.pop_front();
    // A write at 1000 with delay 500 and spacing 100 puts three bytes at 1500, 1600 and 1700.
    std::int64_t t = now_us + a.delay_us;
    for (std::uint8_t b : a.bytes) {
        send_at(t, {b});
        t += a.per_byte_us;
    }
}

std::optional<std::int64_t> ScriptedPeer::next_byte_due() const {
    if (pending_.empty()) return std::nullopt;
    return pending_.front().at_us;
}

std::vector<std::uint8_t> ScriptedPeer::take_bytes(std::int64_t now_us) {
    std::vector<std::uint8_t> out;
    while (!pending_.empty() && pending_.front().at_us <= now_us) {
        out.push_back(pending_.front().byte);
        pending_.pop_front();
    }
    return out;
}

std::unique_ptr<SerialPort> FakeSerialOpener::open(int port, int baud, std::size_t rx_capacity,
                                                   SerialError& error) {
    // Recorded before the outcome is known, so failed attempts count too.
    ++opens_;
    last_port_ = port;
    last_baud_ = baud;
    error = error_;
    // A set error stays in force for each open until succeed() clears it, and it wins over a
    // missing peer.
    if (error_ || !peer_) {
        if (!error_) error = SerialError{SerialFault::no_device, 2, "memory"};
        return nullptr;
    }
    auto p = std::make_unique<MemorySerialPort>(clock_, *peer_, rx_capacity);
    // The caller owns the port, so last_ is valid only while the caller keeps it.
    last_ = p.get();
    return p;
}

}  // namespace host::testing
