// The port under the link: opening it, closing it, and turning what the serial device
// reports into the panel's numbered errors.
#include <array>
#include <charconv>
#include <optional>
#include <string>

#include "ctlpanel/link/link.h"

namespace panel {
namespace {

// The data rates the serial layer knows.
constexpr std::array<int, 10> known_rates = {75, 110, 150, 300, 600, 1200, 1800, 2400, 4800, 9600};

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

std::optional<int> port_number(std::string_view port) {
    port = trimmed(port);
    if (port == "1") return 1;
    if (port == "2") return 2;
    return std::nullopt;
}

std::optional<int> known_rate(std::string_view text) {
    text = trimmed(text);
    int rate = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), rate);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    for (int r : known_rates)
        if (r == rate) return rate;
    return std::nullopt;
}

}  // namespace

int error_number_for(host::SerialFault fault) {
    switch (fault) {
        case host::SerialFault::no_device:
        case host::SerialFault::not_a_tty:
        case host::SerialFault::unreachable:
            return error_number::device_unavailable;
        case host::SerialFault::busy:
            return error_number::port_in_use;
        case host::SerialFault::permission:
            return error_number::permission_denied;
        case host::SerialFault::bad_setting:
        case host::SerialFault::bad_name:
            return error_number::bad_device;
        case host::SerialFault::none:
        case host::SerialFault::io_error:
        case host::SerialFault::hang_up:
            break;
    }
    return error_number::device_io;
}

void Link::fail(int number, std::string reason) {
    trace_.error(number, reason);
    throw PanelError(number, std::move(reason));
}

void Link::open_port(std::string_view port, std::string_view data_rate) {
    close_port();
    open_failure_.reset();
    wanted_port_ = port;
    wanted_rate_ = data_rate;
    try {
        const auto number = port_number(port);
        if (!number)
            fail(error_number::bad_device,
                 "no serial port \"" + std::string(port) + "\" (the ports are 1 and 2)");
        const auto rate = known_rate(data_rate);
        if (!rate)
            fail(error_number::bad_device,
                 "the serial layer has no data rate \"" + std::string(data_rate) + "\"");
        host::SerialError error;
        auto opened = platform_.serial.open(*number, *rate, rx_buffer_size, error);
        if (!opened) {
            if (!error) error.fault = host::SerialFault::io_error;
            fail(error_number_for(error.fault), error.describe());
        }
        trace_.opened(*number, *rate);
        opened->set_note_sink(
            [this](std::string_view what, std::string_view detail) { trace_.note(what, detail); });
        port_ = host::OpenPort(platform_.pump, std::move(opened));
    } catch (const PanelError& e) {
        open_failure_ = e;
        throw;
    }
    // What came before the port was opened belongs to nobody: bytes, and line conditions.
    platform_.pump.poll_now();
    port_->discard_input();
    port_->take_line_status();
    pause_ticks(exchange_pause_ticks);
}

void Link::close_port() {
    if (!port_) return;
    port_.reset();
    trace_.closed();
}

std::string Link::take_waiting() {
    std::string bytes;
    while (auto b = port_->read_byte()) bytes += static_cast<char>(*b);
    return bytes;
}

void Link::check_port_faults() {
    // A port that went away says why: a hang-up is 57, a server's "in use" 55, and so on.
    if (host::SerialError e = port_->take_error())
        fail(error_number_for(e.fault), e.describe());
    const host::LineStatus s = port_->take_line_status();
    if (s.overrun || s.framing || s.brk) {
        std::string what = s.overrun ? "overrun" : s.framing ? "framing error" : "break";
        fail(error_number::device_io, what + " on the serial line");
    }
    if (s.buffer_overflow)
        fail(error_number::buffer_overflow, "more bytes arrived than the receive buffer holds (" +
                                                std::to_string(rx_buffer_size) + ")");
}

}  // namespace panel
