// The controller model on an arbitrary byte stream, with the simulator's line conditions
// switched on and off along the way. Every frame for this controller gets one reply of a
// length the protocol has (or the length a line condition makes of it), every whole reply is
// well formed, and whatever came before, a good Query frame still gets its status reply.
//
// Input: the line bytes from the front; from the back, first a set-up byte (baud rate, drive
// rate, whether satellites are stored), then one control byte per chunk: bits 0-3 the chunk's
// length less one, bits 4-6 the pause before it (0 to 100 s), bit 7 a console action before it
// (a line condition, a fault or alarm, noise, back to normal, a new client), taken from two
// more bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "fuzz/check.h"
#include "protocol/frames.h"
#include "sim/controller.h"
#include "sim/frame_reader.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using sim::LineMode;

constexpr std::uint8_t address = 49;
constexpr std::array<int, 4> bauds{2400, 9600, 1200, 19200};
constexpr std::array<int, 4> rates{500, 50, 5000, 1};
constexpr std::array<std::int64_t, 8> pauses_us{0,       1'000,     5'000,      20'000,
                                                100'000, 1'000'000, 10'000'000, 100'000'000};
// Longer than any queue of replies can take to cross the line, short enough for the drives'
// arithmetic.
constexpr std::int64_t later_us = std::int64_t{1} << 40;

// All the reply bytes on their way, as they will cross the line (on a copy of the model: its
// drives move on to the end of time too).
Bytes drain(sim::ControllerModel copy, std::int64_t now_us) {
    Bytes all = copy.take_output(now_us + later_us);
    FUZZ_CHECK(!copy.next_output_due(), "reply bytes due more than %lld us later",
               static_cast<long long>(later_us));
    return all;
}

std::uint8_t xor_of(const Bytes& r, std::size_t n) {
    std::uint8_t x = 0;
    for (std::size_t i = 0; i < n; ++i) x ^= r[i];
    return x;
}

bool digits(const Bytes& r, std::size_t from, std::size_t n) {
    return std::all_of(r.begin() + static_cast<std::ptrdiff_t>(from),
                       r.begin() + static_cast<std::ptrdiff_t>(from + n),
                       [](std::uint8_t c) { return c >= '0' && c <= '9'; });
}

bool status_chars(const Bytes& r, std::size_t from, std::size_t n) {
    return std::all_of(r.begin() + static_cast<std::ptrdiff_t>(from),
                       r.begin() + static_cast<std::ptrdiff_t>(from + n),
                       [](std::uint8_t c) { return c >= 0x20 && c <= 0x2F; });
}

// A whole reply to a command with this code.
void check_whole_reply(const Bytes& r, char code) {
    const std::size_t n = r.size();
    FUZZ_CHECK(n == sim::nak_reply_length || n == sim::offline_reply_length ||
                   n == sim::query_id_reply_length || n == sim::query_name_reply_length ||
                   n == sim::status_reply_length,
               "a reply of %zu bytes", n);
    FUZZ_CHECK(r[0] == (n == sim::nak_reply_length ? protocol::nak : protocol::stx),
               "a reply of %zu bytes that begins with %02x", n, r[0]);
    FUZZ_CHECK(r[1] == address && r[2] == static_cast<std::uint8_t>(code),
               "a reply for %02x %02x to a command %02x", r[1], r[2],
               static_cast<std::uint8_t>(code));
    FUZZ_CHECK(r[n - 2] == protocol::etx, "a reply without ETX before its checksum");
    FUZZ_CHECK(r[n - 1] == xor_of(r, n - 1), "a reply with a bad checksum");
    if (n == sim::offline_reply_length) FUZZ_CHECK(r[3] == 'F', "an off-line reply without F");
    if (n == sim::status_reply_length) {
        for (std::size_t i = 3; i < 13; ++i)
            FUZZ_CHECK(r[i] >= 0x20 && r[i] < 0x7F, "a name byte %02x", r[i]);
        FUZZ_CHECK(digits(r, 14, 5) && digits(r, 19, 5) && digits(r, 24, 2) && digits(r, 31, 2),
                   "a status reply whose positions are not digits");
        FUZZ_CHECK(status_chars(r, 13, 1) && status_chars(r, 26, 5), "a status character");
        FUZZ_CHECK(r[33] == ' ' && r[34] == ' ' && r[35] == ' ', "no spaces at 33 to 35");
    }
}

// The line conditions the harness has set, to know what a reply should look like.
struct Conditions {
    LineMode mode = LineMode::normal;
    std::optional<std::size_t> truncate;
    std::size_t extra = 0;
};

std::vector<std::size_t> base_lengths(LineMode mode) {
    switch (mode) {
        case LineMode::normal:
            return {sim::nak_reply_length, sim::query_id_reply_length, sim::query_name_reply_length,
                    sim::status_reply_length};
        case LineMode::offline:
            return {sim::offline_reply_length};
        case LineMode::nak:
            return {sim::nak_reply_length};
        case LineMode::silent:
            return {};
    }
    return {};
}

// The reply to one frame that has just been received.
void check_reply(const Bytes& frame, const Bytes& reply, const Conditions& c) {
    const bool ours = frame.size() >= 4 && frame[1] == address;
    if (!ours || c.mode == LineMode::silent) {
        FUZZ_CHECK(reply.empty(), "%zu bytes in answer to a frame left unanswered", reply.size());
        return;
    }
    FUZZ_CHECK(reply.size() >= c.extra, "a reply of %zu bytes with %zu extra", reply.size(),
               c.extra);
    const std::size_t kept = reply.size() - c.extra;
    for (std::size_t i = kept; i < reply.size(); ++i)
        FUZZ_CHECK(reply[i] == '*', "an extra byte %02x", reply[i]);
    bool possible = false;
    for (std::size_t n : base_lengths(c.mode))
        possible = possible || kept == (c.truncate ? std::min(n, *c.truncate) : n);
    FUZZ_CHECK(possible, "a reply of %zu bytes (+%zu extra) in mode %d", kept, c.extra,
               static_cast<int>(c.mode));
    if (!c.truncate || kept < *c.truncate) {
        const char code = frame.size() >= 5 ? static_cast<char>(frame[2]) : '?';
        check_whole_reply(Bytes(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(kept)),
                          code);
    }
}

class Harness {
  public:
    explicit Harness(sim::ModelConfig config) : model_(std::move(config)) {}

    sim::ControllerModel& model() { return model_; }
    Conditions& conditions() { return c_; }

    // One byte from the PC at now_us; when it ends a frame, the reply that frame got.
    std::optional<Bytes> feed(std::uint8_t b, std::int64_t now_us) {
        const std::uint8_t one[1] = {b};
        model_.feed(one, now_us);
        const auto frame = reader_.push(b & 0x7F);  // the line carries 7 data bits
        if (!frame) return std::nullopt;
        const Bytes waiting = drain(model_, now_us);
        const std::size_t before = queued_ - taken_;
        FUZZ_CHECK(waiting.size() >= before, "%zu bytes on their way, %zu before the frame",
                   waiting.size(), before);
        Bytes reply(waiting.begin() + static_cast<std::ptrdiff_t>(before), waiting.end());
        queued_ = taken_ + waiting.size();
        check_reply(*frame, reply, c_);
        return reply;
    }

    // As the simulator's pump does: the drives brought up to each moment one of them stops,
    // then to now_us, and the reply bytes due by then taken.
    void take(std::int64_t now_us) {
        while (const auto stop = model_.next_motion_due()) {
            if (*stop > now_us) break;
            model_.advance(*stop);
            const auto again = model_.next_motion_due();
            FUZZ_CHECK(!again || *again > *stop, "a drive still moving at its arrival");
        }
        model_.advance(now_us);
        taken_ += model_.take_output(now_us).size();
        FUZZ_CHECK(model_.az() >= 0 && model_.az() <= sim::max_count && model_.el() >= 0 &&
                       model_.el() <= sim::max_count && model_.pol() >= 0 &&
                       model_.pol() <= sim::pol_max_position,
                   "positions %d %d %d", model_.az(), model_.el(), model_.pol());
    }
    // A new client on the line: the frame half received and the replies not yet sent go.
    void new_client() {
        model_.reset_line();
        reader_.reset();
        queued_ = taken_;
        FUZZ_CHECK(!model_.next_output_due(), "reply bytes left for the new client");
    }
    void noise(std::size_t n, std::int64_t now_us) {
        model_.send_noise(n, now_us);
        queued_ += n;
    }
    // Waits until everything on its way has crossed the line; returns the moment.
    std::int64_t wait_quiet(std::int64_t now_us) {
        while (const auto due = model_.next_output_due()) {
            now_us = std::max(now_us, *due);
            take(now_us);
        }
        FUZZ_CHECK(taken_ == queued_, "%zu bytes taken, %zu sent", taken_, queued_);
        return now_us;
    }

  private:
    sim::ControllerModel model_;
    sim::FrameReader reader_;
    Conditions c_;
    std::size_t queued_ = 0;
    std::size_t taken_ = 0;
};

void console_action(Harness& h, std::uint8_t a, std::uint8_t arg, std::int64_t now_us) {
    sim::ControllerModel& m = h.model();
    Conditions& c = h.conditions();
    switch (a % 9) {
        case 0:
            c.mode = static_cast<LineMode>(arg & 0x03);
            m.set_line_mode(c.mode);
            break;
        case 1:
            c.truncate = arg;
            m.set_truncate(c.truncate);
            break;
        case 2:
            c.extra = arg;
            m.set_extra_bytes(c.extra);
            break;
        case 3:
            m.set_reply_delay_us(std::int64_t{arg} * 60'000'000 / 255);  // the console takes 60 s
            break;
        case 4:
            m.set_axis_fault((arg & 0x80) ? sim::AxisId::el : sim::AxisId::az,
                             (arg & 0x08) ? 0 : sim::status::first_fault + (arg & 0x07), now_us);
            break;
        case 5:
            m.set_system_alarm((arg & 0x10) ? 0 : sim::status::first_alarm + arg % 11);
            break;
        case 6:
            h.noise(1 + arg, now_us);
            break;
        case 7:
            m.back_to_normal();
            c = Conditions{};
            break;
        case 8:
            h.new_client();
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider fdp(data, size);
    const auto setup = fdp.ConsumeIntegral<std::uint8_t>();
    sim::ModelConfig config;
    config.address = address;
    config.baud = bauds[setup & 0x03];
    config.rate = rates[(setup >> 2) & 0x03];
    if (setup & 0x10) config.satellites.clear();
    Harness h(config);

    std::int64_t now = 0;
    while (fdp.remaining_bytes() > 0) {
        const auto ctl = fdp.ConsumeIntegral<std::uint8_t>();
        now += pauses_us[(ctl >> 4) & 0x07];
        h.take(now);
        if (ctl & 0x80) {
            const auto a = fdp.ConsumeIntegral<std::uint8_t>();
            console_action(h, a, fdp.ConsumeIntegral<std::uint8_t>(), now);
        }
        for (const std::uint8_t b : fdp.ConsumeBytes<std::uint8_t>((ctl & 0x0F) + 1u)) {
            h.feed(b, now);
            now += h.model().byte_time_us();
        }
    }

    // Line conditions back to normal, faults and alarms left as they are: a good Query frame
    // gets its status reply, on the second sending at the latest (a frame that was waiting
    // for its checksum takes the first one's STX as its checksum).
    h.model().set_line_mode(LineMode::normal);
    h.model().set_truncate(std::nullopt);
    h.model().set_extra_bytes(0);
    h.conditions() = Conditions{};
    const Bytes query = protocol::build_frame(address, protocol::cmd_query, "");
    for (int sending = 1; sending <= 2; ++sending) {
        now = h.wait_quiet(now);
        std::optional<Bytes> reply;
        for (const std::uint8_t b : query) {
            if (auto r = h.feed(b, now)) reply = std::move(r);
            now += h.model().byte_time_us();
        }
        if (reply && reply->size() == sim::status_reply_length && (*reply)[2] == '1') {
            return 0;
        }
    }
    FUZZ_CHECK(false, "a good Query frame got no status reply, sent twice");
    return 0;
}
