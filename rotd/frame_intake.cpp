/*
 * Runs a client's bytes through a frame reader kept between calls, so a frame split over two
 * receives still comes out whole, and sorts the outcome into frames and reasons for drops.
 */
#include "rotd/frame_intake.h"

namespace rotd {

Intake FrameIntake::feed(std::string_view bytes) {
    Intake out;
    // The reader's count runs on from call to call; the difference is this call's share.
    const std::size_t discarded = reader_.discarded_bytes();
    for (const char c : bytes) {
        const std::size_t cut = reader_.dropped_frames();
        const auto frame = reader_.push(static_cast<std::uint8_t>(c));
        if (reader_.dropped_frames() != cut)
            out.dropped.emplace_back("cut short by a new STX, or longer than any command");
        if (!frame) continue;
        host::Result<protocol::CommandFrame> check = protocol::check_command(*frame, address_);
        if (!check) {
            out.dropped.push_back(check.reason());
            continue;
        }
        const char code = check->code;
        const bool refuse = read_only_ && !protocol::is_query(code);
        // A refused frame leaves its reason in dropped and still goes into frames, which keeps
        // frames[i] and refused[i] paired.
        if (refuse)
            out.dropped.push_back(protocol::command_name(code, check->data) +
                                  ": read-only, only queries pass");
        out.frames.push_back(std::move(*check));
        out.refused.push_back(refuse);
    }
    out.stray_bytes = reader_.discarded_bytes() - discarded;
    return out;
}

}  // namespace rotd
