// The trace reader (session::read_trace) on arbitrary text, and the replay of what it reads. The
// reader never throws; it either gives a record or names a line of the text (0 for the text as
// a whole) with a reason; every frame it gives is on a line of the text. The replay, fed the
// recording's own frames in order (when each is a frame whole, as the programs write them),
// answers each without diverging, and sends no more than the recording has.
//
// Input: the text of a trace (or of the simulator's --log).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/check.h"
#include "protocol/frame_reader.h"
#include "session/trace_reader.h"
#include "sim/replay.h"

namespace {

// The bytes make one frame, and the frame reader takes it as one at its last byte.
bool whole_frame(const session::TraceBytes& bytes) {
    protocol::FrameReader reader;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto frame = reader.push(bytes[i]);
        if (frame) return i + 1 == bytes.size() && *frame == bytes;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const session::TraceReadResult r = session::read_trace(text);
    const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    if (!r.record) {
        FUZZ_CHECK(!r.error.what.empty(), "a refused trace without a reason");
        FUZZ_CHECK(r.error.line >= 0 && r.error.line <= lines, "line %d of %d lines", r.error.line,
                   lines);
        return 0;
    }
    std::size_t recorded = 0;
    bool frames = true;
    for (const session::TraceExchange& ex : r.record->exchanges) {
        frames = frames && whole_frame(ex.frame);
        FUZZ_CHECK(!ex.frame.empty(), "an empty frame from line %d", ex.line);
        FUZZ_CHECK(ex.line >= 1 && ex.line <= lines, "a frame from line %d of %d", ex.line, lines);
        for (const session::TraceReply& reply : ex.replies) recorded += reply.bytes.size();
    }
    if (!frames) return 0;

    sim::Replay replay(*r.record, 1.0);
    std::int64_t now = 0;
    std::size_t sent = 0;
    for (const session::TraceExchange& ex : r.record->exchanges) {
        replay.feed(ex.frame, now);
        FUZZ_CHECK(!replay.divergence(), "the recording's own frame diverged: %s",
                   replay.divergence()->message().c_str());
        now += 60'000'000;  // past every delay a line can hold
        sent += replay.take_output(now).size();
    }
    // Frames repeated in the recording may be answered from an earlier repeat; never more than
    // was recorded for all of them together, times their number.
    FUZZ_CHECK(sent <= recorded * std::max<std::size_t>(1, r.record->exchanges.size()),
               "%zu bytes sent of %zu recorded", sent, recorded);
    return 0;
}
