/*
 * Answers the command line before the terminal starts. The help is put together from a fixed head,
 * one line a letter from menu_help() and a fixed tail, so its key list follows the menu table.
 * host::CommandLine does the parsing and its result goes back unchanged: a status ends the program
 * in main, no value lets it go on.
 */
#include "cmdterm/command_line.h"

#include <string>

#include "cmdterm/menu.h"
#include "host/core/command_line.h"

namespace cmdterm {
namespace {

// Has to end with the heading of the key list and a line break, because menu_help() is appended
// directly to it.
constexpr std::string_view help_text =
    "Usage: cmdterm\n"
    "\n"
    "The MX8100 service terminal: sends any controller command and shows the raw bytes.\n"
    "It asks for the data rate (A 1200, B 2400, C 4800, D 9600) and the port (A COM1,\n"
    "B COM2), opens the line at 7 data bits, even parity, 1 stop bit, and shows a menu.\n"
    "Each command it sends is shown byte by byte under TRANSMIT; every byte the\n"
    "controller sends back is shown under RECEIVE, each reply on a line of its own.\n"
    "\n"
    "Keys at the menu:\n";

constexpr std::string_view help_tail =
    "\n"
    "Numbers are typed as a line and ended with Enter; a line without a number\n"
    "changes nothing.\n"
    "\n"
    "Serial ports: COM1 is /dev/ttyS0 and COM2 is /dev/ttyS1, unless the environment\n"
    "names another device or a network port in MX8K_COM1 or MX8K_COM2, for example:\n"
    "  MX8K_COM1=/dev/ttyUSB0 cmdterm\n"
    "  MX8K_COM1=rfc2217://192.0.2.7:4001 cmdterm      (or tcp://HOST:PORT, raw)\n"
    "\n"
    "Options:\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

}  // namespace

std::optional<int> handle_command_line(std::span<const std::string_view> args, std::ostream& out,
                                       std::ostream& err) {
    host::CommandLine line("cmdterm",
                           std::string(help_text) + menu_help() + std::string(help_tail));
    return line.parse(args, out, err);
}

}  // namespace cmdterm
