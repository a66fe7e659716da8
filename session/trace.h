#pragma once
// The session's trace for diagnosis in the field: when MX8K_TRACE names a file, every frame
// written, every reply read, every numbered error and what the port tells of itself is
// appended to it, one line each, with the clock's milliseconds. Bytes are written in hex
// only and texts as printable ASCII, so nothing the controller sends can reach a terminal
// that shows the file.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "host/core/clock.h"
#include "host/core/regular_file.h"

namespace session {

// The first line of a new trace file: "MX8K-TRACE 1". A file without it is of version 0, the
// same lines before the format was numbered. A later version may add kinds of line; a reader
// skips the kinds it does not know.
inline constexpr std::string_view trace_format_tag = "MX8K-TRACE";
inline constexpr int trace_format_version = 1;

class Trace {
  public:
    // Opens the file MX8K_TRACE names (appending); without the variable it traces nothing.
    explicit Trace(const host::Clock& clock);
    Trace(Trace&&) = default;
    // Opens path (appending); an empty path traces nothing. Only a regular file is taken: a
    // FIFO or a device could hold the program up at any line.
    Trace(const host::Clock& clock, const std::string& path);

    bool enabled() const { return file_ != nullptr; }
    // Why a file that was named is not traced to, or an empty text.
    const std::string& problem() const { return problem_; }

    void opened(int port, int baud);
    void closed();
    void sent(std::span<const std::uint8_t> frame);
    void received(std::span<const std::uint8_t> reply);
    // Bytes that came before the frame they would have been taken as the answer to.
    void discarded(std::span<const std::uint8_t> bytes);
    void error(int number, std::string_view reason);
    // An event of the port's own ("CONNECT", "NEGOTIATE", ...) and its details.
    void note(std::string_view what, std::string_view detail);

  private:
    void line(std::string_view what, std::string_view rest);
    void bytes_line(std::string_view what, std::span<const std::uint8_t> bytes);

    const host::Clock& clock_;
    host::FileStream file_;
    std::string problem_;
};

// "02 31 31 03 01"
std::string hex_bytes(std::span<const std::uint8_t> bytes);

}  // namespace session
