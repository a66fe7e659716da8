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
#include <string_view>
#include <variant>
#include <vector>

#include "fuzz/check.h"
#include "protocol/fields.h"
#include "protocol/frame_reader.h"
#include "protocol/frames.h"
#include "protocol/replies.h"
#include "sim/controller.h"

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

bool all_digits(std::string_view field) {
    return protocol::digits_value(field).has_value();
}

bool status_char(std::uint8_t c) {
    return c >= 0x20 && c <= 0x2F;
}

// A whole reply to a command with this code.
void check_whole_reply(const Bytes& r, char code) {
    const std::size_t n = r.size();
    if (n == protocol::refusal_length) {
        FUZZ_CHECK(r == protocol::encode_refusal(address, code), "a refusal of another form");
        return;
    }
    if (n == protocol::offline_reply_length) {
        FUZZ_CHECK(r == protocol::encode_offline(address, code),
                   "an off-line reply of another form");
        return;
    }
    const host::Result<void> formed = protocol::reply_well_formed(code, r);
    FUZZ_CHECK(formed, "a reply of %zu bytes to a command %02x: %s", n,
               static_cast<std::uint8_t>(code), formed.reason().c_str());
    const auto decoded = protocol::decode_reply(code, r);
    FUZZ_CHECK(static_cast<bool>(decoded), "a reply that does not decode: %s",
               decoded.reason().c_str());
    // Every byte is one the encoder would lay down for what the reply says.
    const Bytes again = std::visit([](const auto& v) { return protocol::encode(v); }, *decoded);
    FUZZ_CHECK(again == r, "a reply the encoder would write otherwise");
    const std::uint8_t from = std::visit([](const auto& v) { return v.address; }, *decoded);
    FUZZ_CHECK(from == address, "a reply from address %02x", from);
    if (const auto* s = std::get_if<protocol::StatusReply>(&*decoded)) {
        for (char c : s->name)
            FUZZ_CHECK(c >= 0x20 && c < 0x7F, "a name byte %02x", static_cast<std::uint8_t>(c));
        FUZZ_CHECK(all_digits(s->azimuth) && all_digits(s->elevation) && all_digits(s->polarizer) &&
                       all_digits(s->satellite_number),
                   "a status reply whose positions are not digits");
        FUZZ_CHECK(status_char(s->satellite) && status_char(s->polarization) &&
                       status_char(s->az_status) && status_char(s->el_status) &&
                       status_char(s->pol_status) && status_char(s->system_status),
                   "a status character");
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
            return {protocol::refusal_length, protocol::id_reply_length,
                    protocol::name_reply_length, protocol::status_reply_length};
        case LineMode::offline:
            return {protocol::offline_reply_length};
        case LineMode::nak:
            return {protocol::refusal_length};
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
    // The extra bytes after the reply.
    for (auto it = reply.begin() + static_cast<std::ptrdiff_t>(kept); it != reply.end(); ++it)
        FUZZ_CHECK(*it == '*', "an extra byte %02x", *it);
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
        const std::size_t dropped = model_.dropped_bytes();
        model_.feed(one, now_us);
        const auto frame = reader_.push(b & 0x7F);  // the line carries 7 data bits
        FUZZ_CHECK(frame || model_.dropped_bytes() == dropped, "bytes dropped without a reply");
        if (!frame) return std::nullopt;
        // A full queue loses its oldest bytes, never the new reply's.
        const std::size_t lost = model_.dropped_bytes() - dropped;
        FUZZ_CHECK(lost <= queued_ - taken_, "%zu bytes dropped, %zu were waiting", lost,
                   queued_ - taken_);
        queued_ -= lost;
        FUZZ_CHECK(model_.queued_bytes() <= sim::max_queued_bytes, "%zu bytes waiting",
                   model_.queued_bytes());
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
        const std::size_t dropped = model_.dropped_bytes();
        model_.send_noise(n, now_us);
        queued_ += n - (model_.dropped_bytes() - dropped);
    }
    // Back to normal: the noise still on its way is taken back.
    void normal() {
        const std::size_t waiting = model_.queued_bytes();
        model_.back_to_normal();
        FUZZ_CHECK(model_.queued_bytes() <= waiting, "normal added bytes to the line");
        queued_ -= waiting - model_.queued_bytes();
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
    protocol::FrameReader reader_;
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
            h.normal();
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
        if (reply && protocol::reply_well_formed(protocol::cmd_query, *reply)) {
            return 0;
        }
    }
    FUZZ_CHECK(false, "a good Query frame got no status reply, sent twice");
    return 0;
}
