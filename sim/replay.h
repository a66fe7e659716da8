#pragma once
// A recorded session as the controller: each frame the program sends is answered with the
// bytes the recording has after that frame, after the recorded delay (scaled), as they came:
// noise, a short answer, nothing at all. Frames are matched by content and order, not by time:
// a program that asks again what it asked last, or sends a query the recording has no more of
// here (it polls faster than when the recording was made, or another program polls beside it),
// gets the last recorded answer to it again; one that polls more slowly skips the repeats and
// the queries it did not make. Any other frame is a divergence: the replay stops there and
// says what it wanted.
// The clock is the caller's, as for the model.
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "protocol/frame_reader.h"
#include "session/trace_reader.h"

namespace sim {

struct Divergence {
    std::size_t index =
        0;               // of the frame wanted, from 0; the number of frames there are at the end
    int trace_line = 0;  // of the frame wanted; 0 after the recording's end
    session::TraceBytes wanted;  // empty after the recording's end
    session::TraceBytes got;
    // "frame 12 (trace line 40): expected 02 31 32 ... (Auto), got 02 31 31 03 01 (Query)"
    std::string message() const;
};

class Replay {
  public:
    // speed scales the recorded delays: 2 waits twice as long, 0 answers at once.
    Replay(session::TraceRecord record, double speed);

    // Bytes from the program, at now_us. At a divergence returns the bytes from the diverging
    // frame on (for the model to take over); empty otherwise.
    std::vector<std::uint8_t> feed(std::span<const std::uint8_t> bytes, std::int64_t now_us);
    std::optional<std::int64_t> next_due() const;
    // The bytes due by now_us; it stops at a point where the recording's line went away.
    std::vector<std::uint8_t> take_output(std::int64_t now_us);
    // Once, when the output has come to where the recording's line went away: how long it
    // stayed away (scaled; a pulled adapter is plugged back in then). The simulator drops its
    // client there, and the replay goes on with the next connection.
    std::optional<std::int64_t> take_line_lost();
    // A new client, or one that has gone: a frame half received and the answers still to go
    // are forgotten.
    void reset_line();

    const std::optional<Divergence>& divergence() const { return divergence_; }
    // Frames of the recording answered so far, and how many it has.
    std::size_t answered() const { return next_; }
    std::size_t frames() const { return record_.exchanges.size(); }
    // The last status reply answered (38 bytes), where the model takes over at a divergence.
    const std::optional<session::TraceBytes>& last_status() const { return last_status_; }

  private:
    struct Pending {
        std::int64_t at_us;
        session::TraceBytes bytes;
        bool line_lost = false;          // no bytes: the line goes away here
        std::int64_t back_after_us = 0;  // and comes back this much later
    };
    bool take_frame(const session::TraceBytes& frame, std::int64_t now_us);
    void answer(std::size_t index, std::int64_t now_us);
    std::int64_t send_after_us(const session::TraceExchange& ex,
                               const session::TraceReply& reply) const;

    session::TraceRecord record_;
    double speed_;
    std::int64_t byte_time_us_;
    protocol::FrameReader reader_;
    std::size_t next_ = 0;
    std::optional<std::size_t> last_;
    std::deque<Pending> out_;
    std::optional<Divergence> divergence_;
    std::optional<session::TraceBytes> last_status_;
    std::optional<std::int64_t> line_lost_;  // for how long
    std::optional<std::size_t> lost_done_;   // the frame after which the line went away last
};

}  // namespace sim
