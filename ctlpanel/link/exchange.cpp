// The one exchange with the controller: a frame out, the reply in.
#include <span>
#include <vector>

#include "ctlpanel/link/link.h"
#include "protocol/frames.h"
#include "protocol/replies.h"

namespace panel {
namespace {

std::uint8_t first_byte(std::string_view s) {
    return s.empty() ? 0 : static_cast<std::uint8_t>(s.front());
}

}  // namespace

Link::Link(host::Platform& platform, Screen& screen, PanelState& state)
    : platform_(platform), screen_(screen), state_(state), trace_(platform.clock) {}

void Link::send_command(std::string_view address, std::string_view code, std::string_view data) {
    state_.controller_online = true;
    if (!port_) {
        // The port could not be opened before: try it again, so that a controller or an
        // adapter that has come back is used at once; a port still missing throws here.
        if (!open_failure_) fail(error_number::device_unavailable, "the serial port is not open");
        open_port(wanted_port_, wanted_rate_);
    }
    const std::vector<std::uint8_t> frame =
        protocol::build_frame(first_byte(address), static_cast<char>(first_byte(code)), data);

    // Bytes still waiting from before (the tail of a long reply, a reply that came after its
    // time-out) would be read as the start of this frame's answer.
    platform_.pump.poll_now();
    if (port_->bytes_waiting() > 0) trace_.discarded(protocol::as_bytes(take_waiting()));

    if (host::SerialError e = port_->write(frame)) fail(error_number::device_io, e.describe());
    trace_.sent(frame);

    pause_ticks(exchange_pause_ticks);

    state_.reply.clear();
    // A code the controller does not have waits for one byte: any answer.
    const std::size_t wanted =
        protocol::reply_length(static_cast<char>(first_byte(code))).value_or(1);
    // Timed out when more than 3 s have passed since t0; a hang-up ends the wait at once.
    const std::int64_t t0 = platform_.clock.now_us();
    host::SerialPort& port = *port_;
    platform_.pump.wait_until(
        [&port, wanted] { return port.bytes_waiting() >= wanted || port.has_error(); },
        t0 + reply_timeout_us + 1);

    state_.reply = take_waiting();
    trace_.received(protocol::as_bytes(state_.reply));
    check_port_faults();

    if (state_.reply.size() < wanted) {
        state_.controller_online = false;
        switch (protocol::classify_short(protocol::as_bytes(state_.reply))) {
            case protocol::ShortReply::offline:
                state_.controller_state = "OFFLINE";
                screen_.print_at(15, 18, state_.controller_state);
                show_error("MX8K OFFLINE");
                break;
            case protocol::ShortReply::refused:
                show_error("NAK Received");
                break;
            case protocol::ShortReply::silent:
                show_error("MX8K Comm Failure");
                break;
        }
    } else {
        state_.reply.pop_back();  // the checksum
        state_.controller_online = true;
    }
    flush_keyboard();
}

void Link::flush_keyboard() {
    // Keys the terminal has sent but the pump has not yet read count as typed.
    platform_.pump.poll_now();
    platform_.keyboard.flush();
}

void Link::pause_ticks(int n) {
    // The tick count is now_us * 182 / 10^7, rounded down: the first moment it reaches the
    // target is the target times 10^7 / 182, rounded up.
    const std::int64_t target = platform_.clock.ticks() + n;
    platform_.pump.sleep_until((target * 10'000'000 + 181) / 182);
}

void Link::beep() {
    platform_.speaker.beep();
    pause_ticks(beep_ticks);
}

}  // namespace panel
