#include "session/trace_reader.h"

#include <charconv>

#include "host/core/regular_file.h"
#include "protocol/frame_reader.h"
#include "session/trace.h"

namespace session {
namespace {

// Longer lines are no line of a trace: the longest reply the programs keep is 255 bytes, the
// simulator's noise bursts 4096.
constexpr std::size_t max_line_length = 16 * 1024;
// The clock of a program counts from its machine's start: no trace runs to a thousand years.
constexpr std::int64_t max_trace_ms = std::int64_t{1000} * 366 * 24 * 3600 * 1000;

struct Words {
    std::string_view first, second, rest;
};

Words split(std::string_view line) {
    auto take = [](std::string_view& s) {
        const std::size_t end = s.find(' ');
        std::string_view w = s.substr(0, end);
        s = end == std::string_view::npos ? std::string_view() : s.substr(end + 1);
        return w;
    };
    Words w;
    w.first = take(line);
    w.second = take(line);
    w.rest = line;
    return w;
}

template <class T>
bool number(std::string_view s, T& out) {
    if (s.empty()) return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "02 31 31 03 01"; false on anything else.
bool hex(std::string_view s, TraceBytes& out) {
    out.clear();
    while (!s.empty()) {
        if (s.size() < 2 || (s.size() > 2 && s[2] != ' ')) return false;
        const int hi = hex_digit(s[0]), lo = hex_digit(s[1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
        s.remove_prefix(s.size() > 2 ? 3 : 2);
    }
    return true;
}

class Reader {
  public:
    TraceReadResult run(std::string_view text) {
        int n = 0;
        bool first = true;
        while (!text.empty()) {
            const std::size_t nl = text.find('\n');
            std::string_view line = text.substr(0, nl);
            text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
            ++n;
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (line.size() > max_line_length) {
                fail(n, "a line longer than " + std::to_string(max_line_length) + " characters");
                return result_;
            }
            if (line.empty()) continue;
            if (first && line.starts_with(trace_format_tag)) {
                first = false;
                if (!version(n, line)) return result_;
                continue;
            }
            first = false;
            if (!take(n, line)) return result_;
        }
        result_.record = std::move(record_);
        return result_;
    }

  private:
    bool fail(int line, std::string what) {
        result_.error = TraceReadError{line, std::move(what)};
        result_.record.reset();
        return false;
    }

    bool version(int n, std::string_view line) {
        const Words w = split(line);
        int v = 0;
        if (w.first != trace_format_tag || !number(w.second, v) || v < 0 || !w.rest.empty())
            return fail(n, "a version line is \"" + std::string(trace_format_tag) + " N\"");
        if (v > trace_format_version)
            return fail(n, "version " + std::to_string(v) + ": this program reads versions up to " +
                               std::to_string(trace_format_version));
        record_.version = v;
        return true;
    }

    bool take(int n, std::string_view line) {
        const Words w = split(line);
        std::int64_t ms = 0;
        if (!number(w.first, ms) || ms < 0 || w.second.empty())
            return fail(n, "expected milliseconds, a word and its details");
        if (ms > max_trace_ms) return fail(n, "a time of more than a thousand years");
        if (w.second == "OPEN") {
            // "port 1 at 2400"
            const std::size_t at = w.rest.rfind(" at ");
            int baud = 0;
            if (at != std::string_view::npos && number(w.rest.substr(at + 4), baud))
                record_.baud = baud;
            line_back(ms);
            return true;
        }
        if (w.second == "DISCONNECT") return line_lost(n, ms, ms);
        if (w.second == "ERROR") return error_line(n, ms, w.rest);
        if (w.second != "TX" && w.second != "RX" && w.second != "DROP")
            return true;  // the session's own events and words of later versions
        const bool counted = w.rest.starts_with('(');
        if (!kind_) kind_ = counted ? TraceKind::program : TraceKind::simulator;
        record_.kind = *kind_;
        if (counted != (*kind_ == TraceKind::program))
            return fail(n, "a line of a program's trace and of the simulator's log in one file");
        TraceBytes bytes;
        if (counted) {
            const std::size_t close = w.rest.find(')');
            std::size_t count = 0;
            if (close == std::string_view::npos || !number(w.rest.substr(1, close - 1), count))
                return fail(n, "expected the byte count in brackets");
            std::string_view h = w.rest.substr(close + 1);
            if (!h.empty() && h.front() == ' ') h.remove_prefix(1);
            if (!hex(h, bytes)) return fail(n, "expected bytes in hex, \"02 31 ...\"");
            if (bytes.size() != count)
                return fail(n, "the count says " + std::to_string(count) + " bytes, the line has " +
                                   std::to_string(bytes.size()));
        } else if (!hex(w.rest, bytes) || bytes.empty()) {
            return fail(n, "expected bytes in hex, \"02 31 ...\"");
        }
        if (*kind_ == TraceKind::program) return program_line(n, ms, w.second, std::move(bytes));
        return simulator_line(n, ms, w.second, bytes);
    }

    // The program's line went away: its network port closed under it (at seen_ms, as the
    // port noticed), or its device hung up (told at seen_ms, gone at lost_ms). It goes away
    // after the last frame sent (a loss before any frame, or a second one, changes nothing the
    // replay can do).
    bool line_lost(int n, std::int64_t lost_ms, std::int64_t seen_ms) {
        auto& ex = record_.exchanges;
        if (ex.empty() || ex.back().line_lost_after_ms) return true;
        const std::int64_t after = lost_ms - ex.back().at_ms;
        ex.back().line_lost_after_ms = after < 0 ? 0 : after;
        ex.back().line_lost_line = n;
        away_ = Away{ex.size() - 1, lost_ms, seen_ms};
        return true;
    }

    // "57 PORT hung up (the device went away): ...": the device went; any error after
    // that, until the port opens again, is an open that failed while it was away.
    bool error_line(int n, std::int64_t ms, std::string_view rest) {
        const Words w = split(rest);
        auto& ex = record_.exchanges;
        const bool hung_up = w.first == "57" && rest.find(" hung up") != std::string_view::npos;
        if (hung_up && !ex.empty() && !ex.back().line_lost_after_ms) {
            // A program notices a device gone when it next looks at the port, perhaps only at
            // its next exchange: it went between the last bytes the program had and then.
            const TraceExchange& last = ex.back();
            const std::int64_t had_ms =
                last.at_ms + (last.replies.empty() ? 0 : last.replies.back().after_ms);
            return line_lost(n, (had_ms + ms) / 2, ms);
        }
        if (away_) away_->failed_ms = ms;
        return true;
    }

    // The port open again after the line went away: it was back before this open, and after the
    // last one that failed.
    void line_back(std::int64_t ms) {
        if (!away_) return;
        const std::int64_t back = (away_->failed_ms + ms) / 2 - away_->lost_ms;
        record_.exchanges[away_->exchange].line_back_after_ms = back < 0 ? 0 : back;
        away_.reset();
    }

    // The program's side: TX is its frame, RX what it took as the answer, DROP what came
    // after an answer and was thrown away before the next frame.
    bool program_line(int n, std::int64_t ms, std::string_view what, TraceBytes bytes) {
        auto& ex = record_.exchanges;
        if (what == "TX") {
            if (bytes.empty()) return fail(n, "a frame of no bytes");
            ex.push_back(TraceExchange{std::move(bytes), ms, n, {}, {}, 0, {}});
            return true;
        }
        // A trace cut to the part that matters may start with a reply: it answers nothing.
        if (ex.empty() || bytes.empty()) return true;
        TraceExchange& last = ex.back();
        std::int64_t after = ms - last.at_ms;
        // Dropped bytes were there when the next frame went, and had not been when the answer
        // was taken: half-way between the two.
        if (what == "DROP" && !last.replies.empty())
            after = (last.replies.back().after_ms + after) / 2;
        last.replies.push_back(TraceReply{after < 0 ? 0 : after, std::move(bytes), n});
        return true;
    }

    // The simulator's side: RX is what it received (frames, perhaps in pieces), TX a reply.
    bool simulator_line(int n, std::int64_t ms, std::string_view what, const TraceBytes& bytes) {
        auto& ex = record_.exchanges;
        if (what == "RX") {
            for (std::uint8_t b : bytes)
                if (auto frame = frames_.push(b))
                    ex.push_back(TraceExchange{*frame, ms, n, {}, {}, 0, {}});
            return true;
        }
        if (what != "TX" || ex.empty()) return true;
        TraceExchange& last = ex.back();
        last.replies.push_back(TraceReply{ms < last.at_ms ? 0 : ms - last.at_ms, bytes, n});
        return true;
    }

    // A line gone and not yet open again: after which exchange, when it went, and when an open
    // last failed (when the program saw it go, before any).
    struct Away {
        std::size_t exchange;
        std::int64_t lost_ms;
        std::int64_t failed_ms;
    };

    TraceRecord record_;
    std::optional<Away> away_;
    std::optional<TraceKind> kind_;
    protocol::FrameReader frames_;
    TraceReadResult result_;
};

}  // namespace

TraceReadResult read_trace(std::string_view text) {
    if (text.size() > max_trace_bytes) {
        TraceReadResult r;
        r.error = TraceReadError{0, "larger than " + std::to_string(max_trace_bytes >> 20) +
                                        " MiB: cut it to the part that matters"};
        return r;
    }
    return Reader().run(text);
}

TraceReadResult read_trace_file(const std::string& path) {
    std::string text;
    if (host::FileError e = host::read_regular_file(path, max_trace_bytes, text)) {
        TraceReadResult r;
        r.error = TraceReadError{0, e.reason()};
        return r;
    }
    return read_trace(text);
}

std::string command_name(std::span<const std::uint8_t> frame) {
    if (frame.size() < 3 || frame[0] != 0x02) return "no frame";
    switch (frame[2]) {
        case '0':
            return "Query_Id";
        case '1':
            return "Query";
        case '2':
            return "Auto";
        case '3':
            return "Jog";
        case '4':
            return "Polarization";
        case '5':
            return "Query_Name";
        case '6':
            return "Misc";
        default:
            break;
    }
    const auto c = frame[2];
    if (c >= 0x20 && c < 0x7F) return std::string("unknown command \"") + char(c) + "\"";
    return "unknown command";
}

}  // namespace session
