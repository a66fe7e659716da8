#include "sim/replay.h"

#include <algorithm>
#include <utility>

#include "protocol/replies.h"
#include "session/trace.h"

namespace sim {
namespace {

constexpr std::int64_t turnaround_us = 5'000;  // the controller's, before its first byte
constexpr std::int64_t max_delay_ms = 3'600'000;

// A frame that changes nothing in the controller: Query_Id, Query, Query_Name.
bool only_asks(const session::TraceBytes& frame) {
    return frame.size() >= 3 && (frame[2] == '0' || frame[2] == '1' || frame[2] == '5');
}

std::string described(const session::TraceBytes& bytes) {
    return session::hex_bytes(bytes) + " (" + session::command_name(bytes) + ")";
}

}  // namespace

std::string Divergence::message() const {
    std::string s = "frame " + std::to_string(index + 1);
    if (trace_line > 0) s += " (trace line " + std::to_string(trace_line) + ")";
    if (wanted.empty())
        s += ": the recording has no more frames";
    else
        s += ": expected " + described(wanted);
    return s + ", got " + described(got);
}

Replay::Replay(session::TraceRecord record, double speed)
    : record_(std::move(record)),
      speed_(speed < 0 ? 0 : speed),
      byte_time_us_(10'000'000 / (record_.baud > 0 ? record_.baud : 2400)) {}

std::vector<std::uint8_t> Replay::feed(std::span<const std::uint8_t> bytes, std::int64_t now_us) {
    if (divergence_) return {bytes.begin(), bytes.end()};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        auto frame = reader_.push(bytes[i]);
        if (!frame || take_frame(*frame, now_us)) continue;
        std::vector<std::uint8_t> rest(frame->begin(), frame->end());
        rest.insert(rest.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i) + 1, bytes.end());
        return rest;
    }
    return {};
}

bool Replay::take_frame(const session::TraceBytes& frame, std::int64_t now_us) {
    const auto& ex = record_.exchanges;
    if (next_ < ex.size() && ex[next_].frame == frame) {
        answer(next_++, now_us);
        return true;
    }
    if (last_ && ex[*last_].frame == frame) {  // asked again, sooner than in the recording
        answer(*last_, now_us);
        return true;
    }
    // Asked less often: the repeats of the last frame, and the queries, that it did not make.
    for (std::size_t j = next_; j < ex.size(); ++j) {
        if (ex[j].frame == frame) {
            next_ = j;
            answer(next_++, now_us);
            return true;
        }
        if (!(last_ && ex[j].frame == ex[*last_].frame) && !only_asks(ex[j].frame)) break;
    }
    // A query more than recorded (a second program polls beside the first, or one polls
    // faster): the last answer the recording has to it.
    if (only_asks(frame)) {
        for (std::size_t k = next_; k-- > 0;) {
            if (ex[k].frame != frame) continue;
            const std::size_t keep = next_;
            answer(k, now_us);
            next_ = keep;
            return true;
        }
    }
    Divergence d;
    d.index = next_;
    d.got = frame;
    if (next_ < ex.size()) {
        d.trace_line = ex[next_].line;
        d.wanted = ex[next_].frame;
    }
    divergence_ = std::move(d);
    out_.clear();
    return false;
}

std::int64_t Replay::send_after_us(const session::TraceExchange& ex,
                                   const session::TraceReply& reply) const {
    const auto bytes = static_cast<std::int64_t>(reply.bytes.size());
    // No program waits an hour for an answer: a longer pause is the recording's, not the line's.
    std::int64_t us = std::min<std::int64_t>(reply.after_ms, max_delay_ms) * 1000;
    if (record_.kind == session::TraceKind::simulator) {
        // The log has the moment the first byte went; the program had the last a line's time
        // later.
        us += bytes * byte_time_us_;
    } else if (&reply == &ex.replies.front() && ex.frame.size() >= 3) {
        // The program logs a reply when it has its full length, or when it has given up
        // waiting: a shorter one (NAK, off line, cut short) had come as soon as the line
        // carried it, however long the program then waited for more.
        const char code = static_cast<char>(ex.frame[2]);
        const std::size_t whole = protocol::reply_length(code).value_or(1);
        if (reply.bytes.size() < whole) us = std::min(us, turnaround_us + bytes * byte_time_us_);
    }
    return static_cast<std::int64_t>(static_cast<double>(us) * speed_);
}

void Replay::answer(std::size_t index, std::int64_t now_us) {
    last_ = index;
    const session::TraceExchange& ex = record_.exchanges[index];
    for (const session::TraceReply& reply : ex.replies) {
        const std::int64_t at = now_us + send_after_us(ex, reply);
        // In the recorded order, even where the scaled times would swap them.
        const std::int64_t after_queue = out_.empty() ? at : std::max(at, out_.back().at_us);
        out_.push_back(Pending{after_queue, reply.bytes});
    }
    // Once: the frame asked again on the next connection is answered as the recording went on.
    if (ex.line_lost_after_ms && lost_done_ != index) {
        lost_done_ = index;
        const std::int64_t ms = std::min<std::int64_t>(*ex.line_lost_after_ms, max_delay_ms);
        const auto at = now_us + static_cast<std::int64_t>(static_cast<double>(ms) * 1000 * speed_);
        const std::int64_t away_ms =
            std::min<std::int64_t>(ex.line_back_after_ms.value_or(0), max_delay_ms);
        out_.push_back(
            Pending{out_.empty() ? at : std::max(at, out_.back().at_us),
                    {},
                    true,
                    static_cast<std::int64_t>(static_cast<double>(away_ms) * 1000 * speed_)});
    }
    if (!ex.replies.empty() && ex.replies.front().bytes.size() == protocol::status_reply_length &&
        ex.replies.front().bytes[0] == 0x02)
        last_status_ = ex.replies.front().bytes;
}

std::optional<std::int64_t> Replay::next_due() const {
    if (out_.empty()) return std::nullopt;
    return out_.front().at_us;
}

std::vector<std::uint8_t> Replay::take_output(std::int64_t now_us) {
    std::vector<std::uint8_t> out;
    while (!out_.empty() && out_.front().at_us <= now_us) {
        if (out_.front().line_lost) {
            line_lost_ = out_.front().back_after_us;
            out_.pop_front();
            break;
        }
        out.insert(out.end(), out_.front().bytes.begin(), out_.front().bytes.end());
        out_.pop_front();
    }
    return out;
}

std::optional<std::int64_t> Replay::take_line_lost() {
    return std::exchange(line_lost_, std::nullopt);
}

void Replay::reset_line() {
    reader_.reset();
    out_.clear();
}

}  // namespace sim
