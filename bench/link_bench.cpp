// The exchange's own time: how long the control panel's link takes, on the real platform
// (steady clock, ppoll pump, termios serial port, the presenter on a pseudo-terminal), to come
// back from a reply whose last byte is on the line (or, when the reply came during the pause,
// from the pause's end), and during a move watch, to put the next Query frame on the line
// after a reply. The controller is a peer thread on the master side
// of the serial pseudo-terminal that answers each frame 250 ms after it came in, after the
// exchange's pause (4 tick changes, at most 220 ms) is over, so that nothing but the program
// stands between the reply and what is timed.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "bench/controller_peer.h"
#include "bench/pty_terminal.h"
#include "ctlpanel/link/link.h"
#include "host/core/signals.h"
#include "host/serial/tty_serial_port.h"
#include "host/testing/tty_opener.h"

namespace {

constexpr std::int64_t reply_delay_us = 250'000;

// Samples in microseconds, by figure, for the summary after the run.
std::map<std::string, std::vector<double>>& samples() {
    static std::map<std::string, std::vector<double>> s;
    return s;
}

// What ctlpanel's link runs on, with the peer on port 1.
class Rig {
  public:
    explicit Rig(bench::ControllerPeer::Answer answer, std::int64_t delay_us = reply_delay_us)
        : peer(std::move(answer), delay_us) {
        ::setenv("MX8K_COM1", peer.device().c_str(), 1);
        pump.set_before_wait([this] { term.terminal().present(cells); });
        screen.open_window(1, 1, 18, 76, 0x70, panel::frame::single, 0, 0);
        settings.address_byte = "1";
        settings.jog_duration = "0100";
        link.open_port("1", "2400");
    }
    ~Rig() {
        link.close_port();
        pump.set_before_wait(nullptr);
    }

    bench::ControllerPeer peer;
    host::SteadyClock clock;
    host::PollPump pump{clock};
    host::CellScreen cells;
    host::Keyboard keyboard{pump};
    host::SignalWatch signals;
    host::SourceRegistration signals_registration{pump, signals};
    bench::PtyTerminal term{pump, keyboard, signals, bench::PtyTerminal::Reading::in_background};
    host::Console console{cells, keyboard, term.terminal()};
    host::TtySerialOpener opener;
    host::Platform platform{clock, pump, cells, keyboard, console, term.terminal(), opener};
    panel::Screen screen{platform};
    panel::PanelSettings settings;
    panel::ControllerStatus state;
    panel::Link link{platform, screen, settings, state};
};

bench::Bytes answer_standing_still(const bench::Bytes& frame) {
    if (frame.size() < 3) return {};
    if (frame[2] == '5') {
        const std::string index(frame.begin() + 3, frame.begin() + 5);
        return bench::name_reply(index, "40", "SAT " + index);
    }
    return bench::status_reply(static_cast<char>(frame[2]), "12345", "02345", ' ');
}

// The time from the reply's last byte to send_command's return, one exchange an iteration.
void send_command_return(benchmark::State& state, const protocol::Command& command,
                         const char* figure) {
    Rig rig(answer_standing_still);
    auto& out = samples()[figure];
    for (auto _ : state) {
        const std::size_t before = rig.peer.answered();
        rig.link.send_command(rig.settings.address_byte, command);
        const std::int64_t returned = rig.clock.now_us();
        const auto exchanges = rig.peer.wait_for(before + 1);
        if (!rig.state.controller_online || exchanges.size() != before + 1) {
            state.SkipWithError("the exchange failed");
            break;
        }
        const double us = static_cast<double>(returned - exchanges.back().reply_done_us);
        out.push_back(us);
        state.SetIterationTime(us / 1e6);
    }
}

void BM_QueryReplyToReturn(benchmark::State& state) {
    send_command_return(state, protocol::query(), "query_reply_to_return");
}
void BM_QueryNameReplyToReturn(benchmark::State& state) {
    send_command_return(state, protocol::query_name(7), "query_name_reply_to_return");
}

// The gap between a Query reply's last byte and the first byte of the next Query frame, in a
// watch of `moving` polls of a dish on its way (the azimuth changing) and then the stop.
void BM_WatchReplyToNextFrame(benchmark::State& state) {
    const int moving = static_cast<int>(state.range(0));
    std::atomic<int> polls{0};
    Rig rig([&](const bench::Bytes& frame) -> bench::Bytes {
        if (frame.size() < 3 || frame[2] != '1') return {};
        const int n = polls++;
        const std::string az = std::to_string(20000 + 25 * std::min(n, moving));  // 5 digits
        return bench::status_reply('1', az, "02345", n < moving ? '\'' : ' ');
    });
    auto& out = samples()["watch_reply_to_next_frame"];
    for (auto _ : state) {
        rig.peer.clear();
        polls = 0;
        rig.link.watch_auto_move();
        // The moving polls, the one that shows the stop, and the last one after it.
        const auto ex = rig.peer.wait_for(static_cast<std::size_t>(moving) + 2);
        if (!rig.state.controller_online || ex.size() != static_cast<std::size_t>(moving) + 2) {
            state.SkipWithError("the watch did not run its polls");
            break;
        }
        double sum = 0;
        for (std::size_t k = 0; k + 1 < ex.size(); ++k) {
            const double gap = static_cast<double>(ex[k + 1].frame_seen_us - ex[k].reply_done_us);
            out.push_back(gap);
            sum += gap;
        }
        state.SetIterationTime(sum / static_cast<double>(ex.size() - 1) / 1e6);
    }
}

// The line alone: the same reply, waited for by a bare serial port on the pump, without the
// link; and a Query frame written back at once. This is what the pseudo-terminal and the
// wake-ups from ppoll() cost on this machine, the part of the figures above that is not the
// program's.
void line_alone(benchmark::State& state, bool answer_back) {
    bench::ControllerPeer peer(answer_standing_still, reply_delay_us);
    host::SteadyClock clock;
    host::PollPump pump{clock};
    host::SerialError error;
    auto port = host::TtySerialPort::open(peer.device(), 2400, session::rx_buffer_size, error);
    if (!port) {
        state.SkipWithError(error.describe().c_str());
        return;
    }
    host::SourceRegistration registration(pump, *port);
    const std::vector<std::uint8_t> query = {0x02, 0x31, 0x31, 0x03, 0x01};
    auto& out = samples()[answer_back ? "line_reply_to_next_frame" : "line_reply_to_wake"];
    std::size_t written = 0;
    if (answer_back) {
        port->write(query);
        ++written;
    }
    for (auto _ : state) {
        if (!answer_back) {
            port->write(query);
            ++written;
        }
        pump.wait_until([&] { return port->bytes_waiting() >= 38; }, clock.now_us() + 3'000'000);
        const std::int64_t woke = clock.now_us();
        if (port->bytes_waiting() < 38) {
            state.SkipWithError("no reply");
            break;
        }
        port->discard_input();
        if (answer_back) {
            port->write(query);
            ++written;
        }
        const auto seen = peer.wait_for_frames(written);
        const auto exchanges = peer.wait_for(written - (answer_back ? 1 : 0));
        if (seen.size() < written || exchanges.size() < written - (answer_back ? 1 : 0)) {
            state.SkipWithError("the peer missed a frame");
            break;
        }
        const std::int64_t reply_done = exchanges[written - (answer_back ? 2 : 1)].reply_done_us;
        const double us =
            static_cast<double>((answer_back ? seen[written - 1] : woke) - reply_done);
        out.push_back(us);
        state.SetIterationTime(us / 1e6);
    }
}

void BM_LineReplyToWake(benchmark::State& state) {
    line_alone(state, false);
}
void BM_LineReplyToNextFrame(benchmark::State& state) {
    line_alone(state, true);
}

// A reply that is in before the pause is over, as a controller's is: the exchange returns
// when the pause ends, on the 4th change of the tick count after the frame was written. The
// time from that moment to the return.
void BM_QueryPauseEndToReturn(benchmark::State& state) {
    Rig rig(answer_standing_still, 5'000);
    auto& out = samples()["query_pause_end_to_return"];
    for (auto _ : state) {
        const std::size_t before = rig.peer.answered();
        rig.link.send_command(rig.settings.address_byte, protocol::query());
        const std::int64_t returned = rig.clock.now_us();
        const auto exchanges = rig.peer.wait_for(before + 1);
        if (!rig.state.controller_online || exchanges.size() != before + 1) {
            state.SkipWithError("the exchange failed");
            break;
        }
        // The frame was seen microseconds after it was written, in the same tick (but for
        // one time in several hundred, which would show as a return 55 ms early).
        const std::int64_t tick = exchanges.back().frame_seen_us * 182 / 10'000'000;
        const std::int64_t pause_end =
            ((tick + panel::exchange_pause_ticks) * 10'000'000 + 181) / 182;
        const double us = static_cast<double>(returned - pause_end);
        out.push_back(us);
        state.SetIterationTime(std::max(us, 0.0) / 1e6);
    }
}

BENCHMARK(BM_LineReplyToWake)->UseManualTime()->Iterations(40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LineReplyToNextFrame)->UseManualTime()->Iterations(44)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueryReplyToReturn)->UseManualTime()->Iterations(40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueryPauseEndToReturn)->UseManualTime()->Iterations(40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueryNameReplyToReturn)
    ->UseManualTime()
    ->Iterations(40)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WatchReplyToNextFrame)
    ->Arg(10)
    ->UseManualTime()
    ->Iterations(4)
    ->Unit(benchmark::kMicrosecond);

// One line a figure for scripts/bench: RESULT name_{median,mean,max}_us value, and the count.
void print_summary() {
    for (auto& [name, v] : samples()) {
        if (v.empty()) continue;
        std::sort(v.begin(), v.end());
        const double mean =
            std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
        const double median =
            v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
        std::printf("RESULT %s_samples %zu\n", name.c_str(), v.size());
        std::printf("RESULT %s_median_us %.1f\n", name.c_str(), median);
        std::printf("RESULT %s_mean_us %.1f\n", name.c_str(), mean);
        std::printf("RESULT %s_min_us %.1f\n", name.c_str(), v.front());
        std::printf("RESULT %s_max_us %.1f\n", name.c_str(), v.back());
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_summary();
    return 0;
}
