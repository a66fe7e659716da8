// The control panel's reading of the satellite names (panel::Link::read_sat_names) on arbitrary
// answers to its Query_Name frames. It writes the count query "01" and then one query for each
// name, "01" up to the count, stopping at the first that fails; the count stays within 0 to
// 40 and each name is ten bytes of what arrived (the very bytes of its answer when the answers
// come whole and in time); names it did not read stay empty; a failed exchange shows its
// pop-up, and nothing else is written on the screen.
//
// Input: the answers' bytes from the front; from the back, one control byte per answer: bits
// 0-4 its length (19 is a whole reply), bits 5-7 its timing (at once, after the controller's
// turnaround, at 2400 or 9600 bit/s, just in time, late, a trickle that outlasts the wait,
// much later). Once the answers run out the controller is silent.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/panel_rig.h"
#include "protocol/replies.h"

namespace {

using fuzz_panel::Bytes;
using fuzz_panel::Rig;
using fuzz_panel::ScreenWatch;

constexpr std::uint8_t address = 49;
constexpr std::size_t whole_reply = 19;

struct Timing {
    std::int64_t delay_us;
    std::int64_t per_byte_us;
    bool whole_in_time;  // every byte arrives at one moment, well before the time-out
};
constexpr std::array<Timing, 8> timings{{
    {0, 0, true},
    {5'000, 0, true},
    {5'000, 4'167, false},
    {5'000, 1'042, false},
    {2'900'000, 0, true},
    {3'300'000, 0, false},
    {0, 200'000, false},
    {10'000'000, 0, false},
}};

struct Answer {
    Bytes bytes;
    Timing timing;
};

std::string two_digits(int i) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02d", i);
    return buf;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider fdp(data, size);
    std::vector<Answer> answers;
    while (fdp.remaining_bytes() > 0 && answers.size() < 1 + panel::max_satellites) {
        const auto ctl = fdp.ConsumeIntegral<std::uint8_t>();
        answers.push_back({fdp.ConsumeBytes<std::uint8_t>(ctl & 0x1F), timings[ctl >> 5]});
    }

    Rig rig(address);
    for (const Answer& a : answers)
        rig.peer.answer(a.bytes, a.timing.delay_us, a.timing.per_byte_us);
    // At most one pop-up: the first exchange that fails ends the reading.
    rig.p.keys.type("x");
    rig.p.keys.press(host::keys::enter);

    std::string all;  // every byte the controller sent, as the line delivers it
    for (const Answer& a : answers) all += fuzz_panel::on_the_line(a.bytes);

    ScreenWatch watch;
    watch.arm(rig.p.screen);
    for (std::string_view m : {"MX8K OFFLINE", "NAK Received", "MX8K Comm Failure"})
        fuzz_panel::allow_failure_popup(watch, m);
    watch.allow(16, 19, "OFFLINE");
    rig.p.pump.set_before_wait([&] {
        if (!rig.peer.next_byte_due()) watch.check(rig.p.screen, "while the names are read");
    });

    try {
        rig.link.read_sat_names(rig.settings.address_byte, 1);
    } catch (const panel::PanelError& e) {
        // More than the receive buffer holds can come only from answers that pile up.
        FUZZ_CHECK(e.number() == panel::error_number::buffer_overflow &&
                       all.size() > session::rx_buffer_size,
                   "reading the names failed with error %d", e.number());
        return 0;
    } catch (const host::Stalled&) {
        FUZZ_CHECK(false, "more than one pop-up while the names were read");
    } catch (const std::exception& e) {
        FUZZ_CHECK(false, "reading the names threw something else than a numbered error: %s",
                   e.what());
    }
    watch.check(rig.p.screen, "after the names were read");

    const panel::ControllerStatus& st = rig.state;
    FUZZ_CHECK(st.sat_count >= 0 && st.sat_count <= panel::max_satellites, "sat_count %d",
               st.sat_count);

    // The frames: the count query, then the names from "01", each with its index.
    const auto& writes = rig.peer.writes();
    FUZZ_CHECK(!writes.empty() && writes.size() <= 1 + static_cast<std::size_t>(st.sat_count),
               "%zu frames written for %d names", writes.size(), st.sat_count);
    for (std::size_t k = 0; k < writes.size(); ++k) {
        const std::string index = two_digits(k == 0 ? 1 : static_cast<int>(k));
        FUZZ_CHECK(writes[k] == fuzz_panel::frame_for(address, '5', index),
                   "frame %zu is not the Query_Name frame for \"%s\"", k, index.c_str());
    }
    // Every frame answered but the last, when the reading stopped early.
    const std::size_t answered = writes.size() - (st.controller_online ? 0 : 1);
    if (st.controller_online)
        FUZZ_CHECK(writes.size() == 1 + static_cast<std::size_t>(st.sat_count),
                   "%zu frames for %d names, and no failure", writes.size(), st.sat_count);
    FUZZ_CHECK(rig.p.speaker.beeps == (st.controller_online ? 0 : 1), "%d beeps, online %d",
               rig.p.speaker.beeps, st.controller_online);

    // While the answers come whole and in time, which exchange succeeds is known: a whole
    // reply is read, and the reply is that answer.
    bool known = true;
    for (std::size_t k = 0; k < writes.size() && known; ++k) {
        if (k >= answers.size()) {
            FUZZ_CHECK(k + 1 == writes.size() && !st.controller_online,
                       "a success when the controller had nothing more to say");
            break;
        }
        const Answer& a = answers[k];
        known = a.timing.whole_in_time;
        if (!known) break;
        const bool whole = a.bytes.size() >= whole_reply;
        FUZZ_CHECK(whole == (k < answered), "exchange %zu, on an answer of %zu bytes, %s", k,
                   a.bytes.size(), whole ? "failed" : "succeeded");
        if (!whole) continue;
        const auto reply = protocol::decode_name(fuzz_panel::on_the_line(a.bytes));
        FUZZ_CHECK(static_cast<bool>(reply), "a whole name reply that does not decode: %s",
                   reply.reason().c_str());
        if (k == 0)
            FUZZ_CHECK(st.sat_count == std::min(reply->stored(), panel::max_satellites),
                       "sat_count %d from the count \"%s\"", st.sat_count, reply->count.c_str());
        if (k >= 1)
            FUZZ_CHECK(st.sat_names[k][1] == reply->name, "name %zu is not the name of its answer",
                       k);
    }
    // Whatever the timing, a stored name is ten bytes the controller sent, in order, and the
    // names not read are empty.
    for (int i = 0; i <= panel::max_satellites; ++i) {
        for (int c = 0; c <= panel::max_controllers; ++c) {
            const std::string& name =
                st.sat_names[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)];
            const bool read = c == 1 && i >= 1 && static_cast<std::size_t>(i) < answered;
            if (!read) {
                FUZZ_CHECK(name.empty(), "name %d of controller %d holds %zu bytes", i, c,
                           name.size());
                continue;
            }
            FUZZ_CHECK(name.size() == static_cast<std::size_t>(panel::sat_name_length),
                       "name %d of %zu bytes", i, name.size());
            FUZZ_CHECK(all.find(name) != std::string::npos,
                       "name %d holds bytes the controller did not send in that order", i);
        }
    }

    // A failed exchange's pop-up is blanked; nothing else is written but "OFFLINE".
    if (!st.controller_online) {
        FUZZ_CHECK(rig.p.screen.text(16, 46, 26) == std::string(26, ' ') &&
                       rig.p.screen.text(17, 46, 23) == std::string(23, ' '),
                   "the pop-up was not blanked");
    }
    return 0;
}
