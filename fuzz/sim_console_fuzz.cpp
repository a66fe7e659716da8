// The simulator's console on arbitrary lines of commands: each one is done or refused with a
// clear message, and the model it drives still answers a good Query frame afterwards.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/text_checks.h"
#include "protocol/frames.h"
#include "protocol/replies.h"
#include "sim/console_commands.h"
#include "sim/controller.h"

namespace {

// The first word as the console reads it.
std::string first_word(std::string_view line) {
    line = line.substr(0, line.find('#'));
    std::string w;
    for (char c : line) {
        const bool space = c == ' ' || (c >= '\t' && c <= '\r');
        if (space && !w.empty()) break;
        if (!space) w += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return w;
}

// Lets every byte on its way cross the line; returns the moment.
std::int64_t wait_quiet(sim::ControllerModel& m, std::int64_t now_us) {
    while (const auto due = m.next_output_due()) {
        now_us = std::max(now_us, *due) + 1'000'000;
        m.take_output(now_us);
    }
    return now_us;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    sim::ControllerModel model;
    std::int64_t now = 0;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        now += 100'000;

        const sim::ConsoleOutcome r = sim::run_console_command(model, line, now);
        check_no_controls(r.text, "the console's answer");
        FUZZ_CHECK(r.ok != r.text.starts_with("error: "), "ok %d with \"%.40s\"", r.ok,
                   r.text.c_str());
        const std::string w = first_word(line);
        FUZZ_CHECK(r.quit == (r.ok && (w == "quit" || w == "exit")), "quit %d for \"%s\"", r.quit,
                   w.c_str());
        model.take_output(now);
    }
    check_no_controls(sim::status_report(model), "the status report");

    // Back to normal, and once a restart's start-up (60 s at the most) is over, the model
    // answers.
    FUZZ_CHECK(sim::run_console_command(model, "normal", now).ok, "\"normal\" refused");
    now = wait_quiet(model, now) + 60'000'000;
    model.feed(protocol::build_frame(sim::ModelConfig{}.address, protocol::cmd_query, ""), now);
    std::vector<std::uint8_t> reply;
    while (const auto due = model.next_output_due()) {
        const auto b = model.take_output(*due);
        reply.insert(reply.end(), b.begin(), b.end());
    }
    const host::Result<void> formed = protocol::reply_well_formed(protocol::cmd_query, reply);
    FUZZ_CHECK(formed, "a reply of %zu bytes: %s", reply.size(), formed.reason().c_str());
    return 0;
}
