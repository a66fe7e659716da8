// The control panel's status poll (panel::Link::poll_status) on arbitrary answers to its Query:
// any bytes, any length, split into parts that arrive early, late or not at all. The poll
// writes exactly one Query frame; it either shows the reply's fields (each from its place in
// the reply, the texts from their tables), or throws error 9 for a status character outside
// its table (69 when more bytes came than the receive buffer holds) and shows nothing, or
// reports a failed exchange with its pop-up; it never writes outside the main window's
// interior. Once every byte of an answer the receive buffer can hold is in, a good reply to the
// next poll is shown, whatever came before (after a poll that did not end in an error).
//
// Input: the answer's bytes from the front; from the back, a set-up byte (bits 0-1 the device
// address, bit 2 no Enter for the pop-ups, bit 3 an ignored key before Enter, bit 4 the
// Controller field already "OFFLINE", bits 5-6 the number of parts less one), then for each
// part a timing byte (bits 0-2 the pause before it, bits 3-4 the time between its bytes) and,
// for each part but the last, its length; the last part is the rest of the bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/panel_rig.h"
#include "protocol/replies.h"
#include "protocol/status_texts.h"

namespace {

using fuzz_panel::Bytes;
using fuzz_panel::Rig;
using fuzz_panel::ScreenWatch;

constexpr std::array<std::uint8_t, 4> addresses{49, 50, 111, 73};
constexpr std::array<std::int64_t, 8> pauses_us{0,         1'000,     20'000,    200'000,
                                                1'000'000, 2'900'000, 3'100'000, 3'500'000};
// At once, 9600 bit/s, 2400 bit/s (10 bits a byte), a slow trickle.
constexpr std::array<std::int64_t, 4> byte_times_us{0, 1'042, 4'167, 50'000};

// A good reply of the simulator at rest, on TELSTAR 11, at address 49.
const Bytes good_reply{0x02, 0x31, 0x31, 0x54, 0x45, 0x4c, 0x53, 0x54, 0x41, 0x52, 0x20, 0x31, 0x31,
                       0x20, 0x34, 0x33, 0x35, 0x30, 0x30, 0x30, 0x39, 0x30, 0x34, 0x35, 0x32, 0x35,
                       0x20, 0x20, 0x20, 0x20, 0x20, 0x30, 0x31, 0x20, 0x20, 0x20, 0x03, 0x44};

// An answer longer than this is cut to it.
constexpr std::size_t max_answer = 2 * session::rx_buffer_size;

struct Arrival {
    std::int64_t at_us;
    std::uint8_t byte;
};

// What the status characters of a reply of 37 bytes or more say: `bad` names the first
// character, in the order the panel reads them, that lies outside its table.
struct Decoded {
    protocol::StatusReply reply;
    std::optional<const char*> bad;
    bool az_fault = false, el_fault = false, system_alarm = false;
};

Decoded decode(const std::string& bytes) {
    Decoded d;
    const auto decoded = protocol::decode_status(bytes);
    FUZZ_CHECK(static_cast<bool>(decoded), "a reply of %zu bytes does not decode: %s", bytes.size(),
               decoded.reason().c_str());
    d.reply = *decoded;
    const protocol::StatusReply& r = d.reply;
    auto in = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
    if (!in(r.polarization_index(), 0, 5)) {
        d.bad = "polarization";
        return d;
    }
    if (!in(r.az_status, 32, 47)) {
        d.bad = "azimuth status";
        return d;
    }
    d.az_fault = r.az_status > 39;
    if (!in(r.el_status, 32, 47)) {
        d.bad = "elevation status";
        return d;
    }
    d.el_fault = r.el_status > 39;
    if (!in(r.pol_status, 32, 35)) {
        d.bad = "polarizer status";
        return d;
    }
    if (!in(r.system_status, 32, 47)) {
        d.bad = "system status";
        return d;
    }
    d.system_alarm = r.system_status != 32;
    return d;
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string text_of(const protocol::StatusTable& table, int index) {
    return std::string(table.at(index).value_or(""));
}

// Every text a successful poll of this reply may print, where it may print it.
void allow_poll(ScreenWatch& w, const std::string& bytes, const panel::ControllerStatus& st,
                const panel::PanelSettings& settings) {
    const auto reply = protocol::decode_status(bytes);
    FUZZ_CHECK(static_cast<bool>(reply), "%s", reply.reason().c_str());
    const std::string& name = reply->name;
    w.allow(9, 19, name);
    w.allow(9, 19, lower(name));
    w.allow(9, 19, std::string(10, ' '));
    w.allow(9, 30, "ON SATELLITE");
    w.allow(9, 30, std::string(12, ' '));
    w.allow(10, 19, reply->azimuth);
    w.allow(11, 19, reply->elevation);
    w.allow(12, 22, reply->polarizer);
    for (int i = protocol::pol_state_text.first(); i <= protocol::pol_state_text.last(); ++i)
        w.allow(12, 30, text_of(protocol::pol_state_text, i));
    for (int c = 32; c <= 47; ++c) {
        w.allow(10, 30, text_of(protocol::az_status_text, c));
        w.allow(11, 30, text_of(protocol::el_status_text, c));
        w.allow(15, 53, text_of(protocol::system_status_text, c));
    }
    for (int c = 32; c <= 35; ++c) w.allow(12, 33, text_of(protocol::pol_motion_text, c));
    w.allow(14, 19, settings.jog_duration);
    w.allow(15, 19, "Enabled ");
    w.allow(15, 19, "Disabled");
    w.allow(16, 19, st.controller_state);
    // The alarm pop-up.
    w.allow(15, 46, "ALARM:");
    w.allow(15, 46, std::string(26, ' '));
    w.allow(16, 46, "Press ENTER to Continue");
    w.allow(16, 46, std::string(26, ' '));
    w.allow_highlight(15);
}

void expect_text(const host::CellScreen& s, int row, int col, const std::string& want,
                 const char* what) {
    const std::string got = s.text(row, col, static_cast<int>(want.size()));
    FUZZ_CHECK(got == want, "the %s field shows something else than the reply says", what);
}

void expect_untouched(const host::CellScreen& s, int row, int col, int width, const char* what) {
    for (int c = col; c < col + width; ++c)
        FUZZ_CHECK(s.char_at(row, c) == fuzz_panel::mark_char,
                   "the %s field was written for an empty table text", what);
}

void expect_table_text(const host::CellScreen& s, int row, int col, int width,
                       const std::string& text, const char* what) {
    if (text.empty())
        expect_untouched(s, row, col, width, what);
    else
        expect_text(s, row, col, text, what);
}

// The fields after a successful poll of this reply, on a screen that showed the mark before.
void check_fields(const host::CellScreen& s, const Decoded& d, const panel::ControllerStatus& st,
                  const panel::PanelSettings& settings, bool alarm) {
    const protocol::StatusReply& r = d.reply;
    std::string name = r.name;
    std::string mark = "ON SATELLITE";
    if (r.satellite & 1) {
        name = lower(name);
        mark = std::string(12, ' ');
    } else if (r.satellite & 2) {
        name = std::string(10, ' ');
        mark = std::string(12, ' ');
    }
    expect_text(s, 9, 19, name, "satellite name");
    expect_text(s, 9, 30, mark, "satellite mark");
    expect_text(s, 10, 19, r.azimuth, "azimuth");
    expect_text(s, 11, 19, r.elevation, "elevation");
    expect_text(s, 12, 22, r.polarizer, "polarization");
    expect_table_text(s, 12, 30, 1, text_of(protocol::pol_state_text, r.polarization_index()),
                      "polarization letter");
    expect_table_text(s, 10, 30, 12, text_of(protocol::az_status_text, r.az_status),
                      "azimuth status");
    expect_table_text(s, 11, 30, 12, text_of(protocol::el_status_text, r.el_status),
                      "elevation status");
    expect_table_text(s, 12, 33, 8, text_of(protocol::pol_motion_text, r.pol_status),
                      "polarizer status");
    expect_text(s, 14, 19, settings.jog_duration, "jog duration");
    expect_text(s, 15, 19, r.autopol() ? "Enabled " : "Disabled", "automatic polarization");
    expect_text(s, 16, 19, st.controller_state, "controller");
    if (alarm) {
        expect_text(s, 15, 46, std::string(26, ' '), "alarm line");
        expect_text(s, 16, 46, std::string(26, ' '), "alarm prompt");
    } else {
        expect_text(s, 15, 53, std::string(12, ' '), "system status");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider fdp(data, size);
    const auto setup = fdp.ConsumeIntegral<std::uint8_t>();
    const std::uint8_t address = addresses[setup & 0x03];
    const bool enter_typed = (setup & 0x04) == 0;
    const int parts = 1 + ((setup >> 5) & 0x03);

    Rig rig(address);
    if (setup & 0x10) rig.state.controller_state = "OFFLINE";
    const std::string state_before = rig.state.controller_state;
    const bool autopol_before = rig.state.autopol_enabled;
    if (enter_typed) {
        if (setup & 0x08) rig.p.keys.type("x");
        rig.p.keys.press(host::keys::enter);
    }

    // The answer: the first part when the Query is written, the others at fixed moments after
    // it (no time passes between the call and the write), each after the one before.
    const std::int64_t t_write = rig.p.clock.now_us();
    std::vector<Arrival> arrivals;
    std::int64_t t = t_write;
    for (int k = 0; k < parts; ++k) {
        const auto timing = fdp.ConsumeIntegral<std::uint8_t>();
        const std::size_t length =
            k + 1 < parts ? fdp.ConsumeIntegral<std::uint8_t>() : fdp.remaining_bytes();
        Bytes bytes = fdp.ConsumeBytes<std::uint8_t>(length);
        // Past what overflows the receive buffer, more bytes try nothing new.
        bytes.resize(std::min(bytes.size(), max_answer - std::min(max_answer, arrivals.size())));
        const std::int64_t pause = pauses_us[timing & 0x07];
        const std::int64_t per_byte = byte_times_us[(timing >> 3) & 0x03];
        if (k == 0) {
            rig.peer.answer(bytes, pause, per_byte);
            t += pause;
        } else {
            t += pause;
            if (!arrivals.empty()) t = std::max(t, arrivals.back().at_us + 1);
            t = std::max(t, t_write + 1);
        }
        if (k > 0 && per_byte == 0) rig.peer.send_at(t, bytes);
        for (std::uint8_t b : bytes) {
            if (k > 0 && per_byte != 0) rig.peer.send_at(t, {b});
            arrivals.push_back({t, static_cast<std::uint8_t>(b & 0x7F)});
            t += per_byte;
        }
    }
    Bytes sent;
    for (const Arrival& a : arrivals) sent.push_back(a.byte);
    const std::string stream = fuzz_panel::on_the_line(sent);

    ScreenWatch watch;
    watch.arm(rig.p.screen);
    // What may appear depends on the outcome, which is not known before: a poll's fields come
    // from the first 37 bytes of what arrived, or a failure's pop-up.
    const std::string head = stream.substr(0, 37);
    if (head.size() == 37) allow_poll(watch, head, rig.state, rig.settings);
    for (std::size_t n = 0; n <= std::min<std::size_t>(stream.size(), 4); ++n)
        fuzz_panel::allow_failure_popup(watch, fuzz_panel::failure_message(stream.substr(0, n)));
    watch.allow(16, 19, "OFFLINE");
    rig.p.pump.set_before_wait([&] {
        if (!rig.peer.next_byte_due()) watch.check(rig.p.screen, "while the poll waits");
    });

    std::optional<int> number;
    bool stalled = false;
    try {
        rig.link.poll_status();
    } catch (const panel::PanelError& e) {
        number = e.number();
    } catch (const host::Stalled&) {
        stalled = true;
    } catch (const std::exception& e) {
        FUZZ_CHECK(false, "the poll threw something else than a numbered error: %s", e.what());
    }
    watch.check(rig.p.screen, "after the poll");

    // One Query frame, nothing before or after it.
    const auto& writes = rig.peer.writes();
    FUZZ_CHECK(writes.size() == 1 && writes[0] == fuzz_panel::frame_for(address, '1', ""),
               "%zu writes, or a write that is not the Query frame", writes.size());
    FUZZ_CHECK(!stalled || !enter_typed, "a pop-up was not closed by the Enter typed");
    if (stalled) return 0;

    const panel::ControllerStatus& st = rig.state;
    const std::string& reply = st.reply;
    FUZZ_CHECK(stream.compare(0, reply.size(), reply) == 0 && reply.size() <= stream.size(),
               "the reply (%zu bytes) is not what arrived", reply.size());
    // When the 38th byte arrived: the one that completes a Query reply.
    const std::optional<std::int64_t> complete =
        arrivals.size() >= 38 ? std::optional(arrivals[37].at_us - t_write) : std::nullopt;
    const int beeps = rig.p.speaker.beeps;

    if (number) {
        FUZZ_CHECK(*number == panel::error_number::bad_status_code ||
                       *number == panel::error_number::buffer_overflow,
                   "the poll failed with error %d", *number);
        // Nothing printed, no pop-up.
        for (int row = 2; row < fuzz_panel::main_bottom; ++row)
            for (int col = 2; col < fuzz_panel::main_right; ++col)
                FUZZ_CHECK(rig.p.screen.char_at(row, col) == fuzz_panel::mark_char,
                           "error %d, and row %d, column %d was written", *number, row, col);
        FUZZ_CHECK(beeps == 0 && !st.alarm_seen, "error %d with a pop-up", *number);
        if (*number == panel::error_number::buffer_overflow) {
            FUZZ_CHECK(
                sent.size() > session::rx_buffer_size && reply.size() == session::rx_buffer_size,
                "error 69 with %zu bytes sent, %zu taken", sent.size(), reply.size());
            return 0;
        }
        FUZZ_CHECK(reply.size() >= 37 && st.controller_online, "error 9 after a short reply");
        const Decoded d = decode(reply);
        FUZZ_CHECK(d.bad.has_value(), "error 9 for a reply whose status characters are good");
        // A reply read only in part changes no flag.
        FUZZ_CHECK(st.autopol_enabled == autopol_before && !st.az_fault && !st.el_fault &&
                       !st.system_alarm,
                   "error 9 for the %s character, and a flag changed", *d.bad);
        return 0;
    }

    if (st.controller_online) {
        FUZZ_CHECK(reply.size() >= 37, "a poll that succeeded with a reply of %zu bytes",
                   reply.size());
        FUZZ_CHECK(complete && *complete <= fuzz_panel::surely_late_us,
                   "a poll that succeeded on a reply completed too late");
        const Decoded d = decode(reply);
        FUZZ_CHECK(!d.bad, "no error 9 for the %s character", d.bad.value_or(""));
        const bool alarm = d.az_fault || d.el_fault || d.system_alarm;
        FUZZ_CHECK(st.alarm_seen == alarm && beeps == (alarm ? 1 : 0),
                   "alarm %d, alarm seen %d, %d beeps", alarm, st.alarm_seen, beeps);
        FUZZ_CHECK(!st.az_fault && !st.el_fault && !st.system_alarm,
                   "fault flags left set after the pop-up");
        FUZZ_CHECK(st.autopol_enabled == d.reply.autopol(),
                   "automatic polarization not as replied");
        check_fields(rig.p.screen, d, st, rig.settings, alarm);
    } else {
        FUZZ_CHECK(reply.size() < 38, "a failed exchange with %zu bytes", reply.size());
        FUZZ_CHECK(!complete || *complete > fuzz_panel::surely_in_time_us,
                   "a reply completed in time, and the exchange failed");
        FUZZ_CHECK(beeps == 1, "a failed exchange with %d beeps", beeps);
        FUZZ_CHECK(!st.alarm_seen && !st.az_fault && !st.el_fault && !st.system_alarm,
                   "alarm flags after a failed exchange");
        const bool offline =
            protocol::classify_short(protocol::as_bytes(reply)) == protocol::ShortReply::offline;
        FUZZ_CHECK(st.controller_state == (offline ? "OFFLINE" : state_before),
                   "the controller state is \"%s\"", st.controller_state.c_str());
        // The pop-up blanked, "OFFLINE" for an off-line answer, and nothing else.
        const host::CellScreen& s = rig.p.screen;
        for (int row = 2; row < fuzz_panel::main_bottom; ++row) {
            for (int col = 2; col < fuzz_panel::main_right; ++col) {
                std::uint8_t want = fuzz_panel::mark_char;
                if ((row == 16 && col >= 46 && col < 46 + 26) ||
                    (row == 17 && col >= 46 && col < 46 + 23))
                    want = ' ';
                if (offline && row == 16 && col >= 19 && col < 19 + 7)
                    want = static_cast<std::uint8_t>("OFFLINE"[col - 19]);
                FUZZ_CHECK(s.char_at(row, col) == want,
                           "after a failed exchange, %02x at row %d, column %d",
                           s.char_at(row, col), row, col);
            }
        }
    }

    // Every byte of the answer in (so none can land in the next reply), then a good reply to
    // the next poll shows. More than the buffer holds would be reported by that poll.
    if (sent.size() > session::rx_buffer_size || !enter_typed) return 0;
    rig.p.pump.sleep_until(std::max(t, rig.p.clock.now_us()) + 1);
    rig.peer.answer(good_reply);
    watch.arm(rig.p.screen);
    const std::string good = fuzz_panel::on_the_line(good_reply).substr(0, 37);
    allow_poll(watch, good, rig.state, rig.settings);
    try {
        rig.link.poll_status();
    } catch (const std::exception& e) {
        FUZZ_CHECK(false, "the next poll, with a good reply, threw: %s", e.what());
    }
    watch.check(rig.p.screen, "after the next poll");
    FUZZ_CHECK(rig.state.controller_online && rig.state.reply == good,
               "the next poll did not get its good reply (%zu bytes)", rig.state.reply.size());
    FUZZ_CHECK(rig.peer.writes().size() == 2 &&
                   rig.peer.writes()[1] == fuzz_panel::frame_for(address, '1', ""),
               "the next poll did not write one Query frame");
    FUZZ_CHECK(rig.p.screen.text(10, 19, 5) == "43500" && rig.p.screen.text(11, 19, 5) == "09045",
               "the next poll does not show the good reply's positions");
    return 0;
}
