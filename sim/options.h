#pragma once
// The command line of mx8ksim.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sim {

enum class Transport { pty, device, tcp };

struct Options {
    Transport transport = Transport::pty;
    std::string device;  // --device
    int tcp_port = 0;    // --tcp
    std::string link;    // --link
    int address = 49;
    int baud = 2400;
    int rate = 500;
    std::string sats_file;
    std::string log_file;  // --log: every byte in and out, in hex
    bool no_stdin = false;
    bool help = false;
    bool version = false;
};

// The arguments after the program name. On a bad argument returns nothing and sets error to
// a message for the user.
std::optional<Options> parse_options(std::span<const std::string_view> args, std::string& error);

std::string help_text();

}  // namespace sim
