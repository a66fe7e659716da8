#include "session/trace.h"

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>

namespace session {
namespace {

std::string trace_path_from_environment() {
    const char* v = std::getenv("MX8K_TRACE");
    return v ? std::string(v) : std::string();
}

// Reason texts come from the system and may name a device the user typed: keep them to
// printable ASCII.
std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // The unsigned copy makes the range test work where char is signed: a byte of 0xE9 is 233
        // here and becomes a question mark, as does a line feed, which would otherwise split the
        // trace line.
        out += (u >= 0x20 && u < 0x7F) ? c : '?';
    }
    return out;
}

}  // namespace

std::string hex_bytes(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(bytes.size() * 3);
    for (std::uint8_t b : bytes) {
        if (!s.empty()) s += ' ';
        // The high half comes first: 0x3A gives 3, then 10, written as "3A".
        s += digits[b >> 4];
        s += digits[b & 0x0F];
    }
    return s;
}

Trace::Trace(const host::Clock& clock) : Trace(clock, trace_path_from_environment()) {}

Trace::Trace(const host::Clock& clock, const std::string& path) : clock_(clock) {
    if (path.empty()) return;
    host::FileError e;
    file_ = host::open_regular_file_for_append(path, e);
    // A trace that cannot be written must not stop the panel; the reason is told at the end.
    if (!file_) problem_ = printable("cannot trace to " + path + ": " + e.reason());
    if (!file_) return;
    // A new file starts with the format's version, for the readers of later versions; a file
    // appended to already has it (or is of the format before it had one).
    struct stat st {};
    if (::fstat(::fileno(file_.get()), &st) == 0 && st.st_size == 0) {
        const std::string version =
            std::string(trace_format_tag) + " " + std::to_string(trace_format_version) + "\n";
        std::fwrite(version.data(), 1, version.size(), file_.get());
    }
    char when[64] = "";
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    if (localtime_r(&t, &tm)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &tm);
    line("START", when);
}

void Trace::opened(int port, int baud) {
    line("OPEN", "port " + std::to_string(port) + " at " + std::to_string(baud));
}

void Trace::closed() {
    line("CLOSE", "");
}

void Trace::sent(std::span<const std::uint8_t> frame) {
    bytes_line("TX", frame);
}

void Trace::received(std::span<const std::uint8_t> reply) {
    bytes_line("RX", reply);
}

void Trace::discarded(std::span<const std::uint8_t> bytes) {
    bytes_line("DROP", bytes);
}

void Trace::error(int number, std::string_view reason) {
    std::string rest = std::to_string(number);
    if (!reason.empty()) rest += " " + printable(reason);
    line("ERROR", rest);
}

void Trace::note(std::string_view what, std::string_view detail) {
    line(printable(what), printable(detail));
}

void Trace::bytes_line(std::string_view what, std::span<const std::uint8_t> bytes) {
    if (!file_) return;
    std::string rest = "(" + std::to_string(bytes.size()) + ")";
    if (!bytes.empty()) rest += " " + hex_bytes(bytes);
    line(what, rest);
}

void Trace::line(std::string_view what, std::string_view rest) {
    if (!file_) return;
    std::string s = std::to_string(clock_.now_ms());
    s += ' ';
    s += what;
    if (!rest.empty()) {
        s += ' ';
        s += rest;
    }
    s += '\n';
    // The line is built whole and written in one call; two bytes sent at 1500 ms read "1500 TX (2)
    // 02 31".
    std::fwrite(s.data(), 1, s.size(), file_.get());
    std::fflush(file_.get());  // a panel that is killed keeps its trace
}

}  // namespace session
