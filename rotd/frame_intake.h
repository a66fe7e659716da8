#pragma once
// What a frame client's bytes may put on the controller's line: they are cut into frames as
// the controller cuts them (protocol/frame_reader.h), and each frame is judged whole before it
// is let through (protocol::check_command): the daemon's device address, a command code the
// controller has, its parameters' length, printable parameters, ETX, the checksum. Read-only,
// only the three queries pass, the other commands are refused. Everything else is dropped
// here, with the reason.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/commands.h"
#include "protocol/frame_reader.h"

namespace rotd {

struct Intake {
    // Whole, well-formed frames in order: each goes on the line unless refused (read-only, a
    // command other than a query): such a frame is never sent, and its client is answered
    // with the controller's own refusal, so that it says "refused" rather than time out.
    std::vector<protocol::CommandFrame> frames;
    std::vector<bool> refused;         // one for each of frames
    std::vector<std::string> dropped;  // why each dropped or refused frame was so
    std::size_t stray_bytes = 0;       // bytes outside frames, cut-off frames
};

class FrameIntake {
  public:
    FrameIntake(std::uint8_t address, bool read_only) : address_(address), read_only_(read_only) {}

    Intake feed(std::string_view bytes);

  private:
    std::uint8_t address_;
    bool read_only_;
    protocol::FrameReader reader_;
};

}  // namespace rotd
