#include "cmdterm/command_line.h"

#include "host/command_line.h"

namespace cmdterm {
namespace {

constexpr const char* help_text =
    "Usage: cmdterm\n"
    "\n"
    "The MX8100 service terminal: sends any controller command and shows the raw bytes.\n"
    "It asks for the data rate (A 1200, B 2400, C 4800, D 9600) and the port (A COM1,\n"
    "B COM2), opens the line at 7 data bits, even parity, 1 stop bit, and shows a menu.\n"
    "Each command it sends is shown byte by byte under TRANSMIT; every byte the\n"
    "controller sends back is shown under RECEIVE, each reply on a line of its own.\n"
    "\n"
    "Keys at the menu:\n"
    "  A speed (F fast, S slow)   B jog duration (0-9999)   C device address (49-111)\n"
    "  D Query_Id  E Query  F Query_Name (asks for the index)\n"
    "  G Auto (asks for the polarization and the satellite name)\n"
    "  H Jog_East  I Jog_West  J Jog_Down  K Jog_Up  T Az_El_Stop\n"
    "  L Go_To_Hpol  M Go_To_Vpol  N Skew_Cw  O Skew_Ccw\n"
    "  P Reset_Az  Q Reset_El  U Reset_Pol  R Autopol_Enable  S Autopol_Disable\n"
    "  V Misc (asks for two characters)   W exit\n"
    "Numbers are typed as a line and ended with Enter; a line without a number\n"
    "changes nothing.\n"
    "\n"
    "Serial ports: COM1 is /dev/ttyS0 and COM2 is /dev/ttyS1, unless the environment\n"
    "names another device in MX8K_COM1 or MX8K_COM2, for example:\n"
    "  MX8K_COM1=/dev/ttyUSB0 cmdterm\n"
    "\n"
    "Options:\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

}  // namespace

std::optional<int> handle_command_line(std::span<const std::string_view> args, std::ostream& out,
                                       std::ostream& err) {
    host::CommandLine line("cmdterm", std::string(help_text));
    return line.parse(args, out, err);
}

}  // namespace cmdterm
