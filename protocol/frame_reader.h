#pragma once
// Cuts the received byte stream into command frames: a frame runs from STX to ETX and the one
// checksum byte after it. Bytes outside a frame are discarded up to the next STX; a frame cut
// short by a new STX, or one that grows past the longest command without an ETX, is dropped.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace protocol {

class FrameReader {
  public:
    // STX, address, code, 11 parameter bytes and ETX: the longest frame before its checksum.
    static constexpr std::size_t max_frame_before_checksum = 15;

    // Takes one byte; returns a whole frame (STX through checksum) when this byte ends one.
    std::optional<std::vector<std::uint8_t>> push(std::uint8_t byte);
    // Forgets a frame in progress (a new client on the line).
    void reset();

    std::size_t discarded_bytes() const { return discarded_bytes_; }
    std::size_t dropped_frames() const { return dropped_frames_; }

  private:
    enum class State { hunting, in_frame, want_checksum };
    void drop();

    State state_ = State::hunting;
    std::vector<std::uint8_t> frame_;
    std::size_t discarded_bytes_ = 0;
    std::size_t dropped_frames_ = 0;
};

}  // namespace protocol
