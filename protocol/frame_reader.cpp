/*
 * Assembles frames one byte at a time in three states: wait for STX, collect up to ETX, then take
 * one checksum byte and hand the frame over. The checksum's value is not compared here.
 */
#include "protocol/frame_reader.h"

#include "protocol/frames.h"

namespace protocol {

void FrameReader::drop() {
    ++dropped_frames_;
    discarded_bytes_ += frame_.size();
    frame_.clear();
}

void FrameReader::reset() {
    frame_.clear();
    state_ = State::hunting;
}

std::optional<std::vector<std::uint8_t>> FrameReader::push(std::uint8_t byte) {
    switch (state_) {
        case State::hunting:
            if (byte != stx) {
                ++discarded_bytes_;
                return std::nullopt;
            }
            frame_.assign(1, byte);
            state_ = State::in_frame;
            return std::nullopt;
        case State::in_frame:
            if (byte == stx) {  // the frame was cut short: start again here
                // The state stays in_frame, since this STX already opens the next frame.
                drop();
                frame_.assign(1, byte);
                return std::nullopt;
            }
            frame_.push_back(byte);
            // ETX is tested before the length, so a frame whose 15th byte is ETX is kept; another
            // value there drops it.
            if (byte == etx) {
                state_ = State::want_checksum;
            } else if (frame_.size() >= max_frame_before_checksum) {
                drop();
                state_ = State::hunting;
            }
            return std::nullopt;
        case State::want_checksum: {
            // Any value may be a checksum, STX and ETX included.
            frame_.push_back(byte);
            state_ = State::hunting;
            std::vector<std::uint8_t> done;
            done.swap(frame_);
            return done;
        }
    }
    return std::nullopt;
}

}  // namespace protocol
