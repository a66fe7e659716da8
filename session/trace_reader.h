#pragma once
// Reads a recorded line back: a program's trace (MX8K_TRACE) or mx8ksim's --log, into the
// frames the program sent, in order, each with what came back after it and when. Pure: it
// takes the text and gives the exchanges or the first bad line; nothing on the data throws.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace session {

// A trace larger than this is refused: cut it to the part that matters first.
inline constexpr std::size_t max_trace_bytes = 16 * 1024 * 1024;

using TraceBytes = std::vector<std::uint8_t>;

// Bytes that came back, and when: milliseconds after the frame was sent.
struct TraceReply {
    std::int64_t after_ms = 0;
    TraceBytes bytes;
    int line = 0;
};

struct TraceExchange {
    TraceBytes frame;
    std::int64_t at_ms = 0;  // on the recording's own clock
    int line = 0;            // of the frame in the file, counted from 1
    // Empty for a frame nothing answered; more than one with noise or bytes that came late.
    std::vector<TraceReply> replies;
    // The line went away after this frame (a network port's server closed the connection, a
    // device hung up as a pulled adapter does): when, in milliseconds after the frame, and the
    // line of the trace that tells it.
    std::optional<std::int64_t> line_lost_after_ms;
    int line_lost_line = 0;
    // How long it stayed away (a pulled adapter until it was back): from the loss to half-way
    // between the program's last failed open and the open that worked; none when the trace
    // does not show it back.
    std::optional<std::int64_t> line_back_after_ms;
};

enum class TraceKind { program, simulator };

struct TraceRecord {
    TraceKind kind = TraceKind::program;
    int version = 0;
    int baud = 0;  // from the program's OPEN line; 0 when the trace does not tell
    std::vector<TraceExchange> exchanges;
};

struct TraceReadError {
    int line = 0;  // 0: the file as a whole
    std::string what;
};

struct TraceReadResult {
    std::optional<TraceRecord> record;
    TraceReadError error;  // when there is no record
};

TraceReadResult read_trace(std::string_view text);
// Reads the file at path (a regular file of at most max_trace_bytes); errors name no line for
// the file itself.
TraceReadResult read_trace_file(const std::string& path);

// "Query", "Auto", ... for the command code of a frame; "no frame" for bytes that are none.
std::string command_name(std::span<const std::uint8_t> frame);

}  // namespace session
