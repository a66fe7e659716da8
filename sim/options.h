#pragma once
// The command line of mx8ksim: its options, read in one place.
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace sim {

enum class Transport { pty, device, tcp };
// What a replay does with a frame the recording does not have next.
enum class OnDivergence { stop, model, exit };
// The exit status of a replay that ended at a divergence (--on-divergence=exit).
inline constexpr int exit_diverged = 3;

struct Options {
    Transport transport = Transport::pty;
    std::string device;                  // --device
    std::string tcp_host = "127.0.0.1";  // --tcp HOST:PORT, or PORT on the IPv4 loopback
    int tcp_port = 0;
    std::string link;  // --link
    int address = 49;
    int baud = 2400;
    int rate = 500;
    std::string sats_file;
    std::string log_file;  // --log: every byte in and out, in hex
    bool no_stdin = false;
    bool any_line = false;    // --any-line: frames at any rate are understood
    std::string replay_file;  // --replay: answer from a recording instead of the model
    double replay_speed = 1.0;
    OnDivergence on_divergence = OnDivergence::stop;
};

// args: after the program name. Returns the exit status when the command line is answered
// here (--help, --version, a bad argument, each written to out or err), or nothing when the
// simulator is to run with the options read.
std::optional<int> read_command_line(std::span<const std::string_view> args, Options& options,
                                     std::ostream& out, std::ostream& err);

std::string help_text();

}  // namespace sim
