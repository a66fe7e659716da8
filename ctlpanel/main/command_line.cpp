/*
 * Holds the usage text and passes the arguments, with both output streams, to the command line
 * parser of host/core, whose answer goes back to the caller unchanged. No argument is examined
 * here, and neither the configuration file nor the screen is touched.
 */
#include "ctlpanel/main/command_line.h"

#include "host/core/command_line.h"

namespace panel {
namespace {

// Adjacent literals join into one string, so each line needs its own \n. The text repeats facts
// kept elsewhere and must change with them: the file names in config_file.h, the -1 flag tested in
// start_up, and its exit status 1.
constexpr std::string_view help_text =
    "Usage: ctlpanel\n"
    "       ctlpanel --help | --version\n"
    "\n"
    "The operator's full-screen control panel of the MX8100 antenna positioner: moves the\n"
    "dish to a satellite stored in the controller and follows the move, jogs the axes and\n"
    "the polarizer, sets the polarization, resets the drive circuit of an axis and edits\n"
    "the link settings. It needs a terminal of at least 80 columns and 25 rows.\n"
    "\n"
    "Keys:\n"
    "  Menu bar      Left/Right move, Enter chooses; M J P R C E choose Move, Jog, Polar,\n"
    "                Reset, Config, Exit at once\n"
    "  Move          Up/Down pick a satellite, Enter takes it, Esc goes back; then Up/Down\n"
    "                choose H or V, Enter sends the move; SPACE BAR aborts the move\n"
    "  Jog           Up/Down elevation, Left/Right azimuth, ',' and '.' skew the\n"
    "                polarizer, Esc leaves\n"
    "  Polar, Reset  Up/Down choose, Enter sends, Esc goes back\n"
    "  Config        Up/Down select a value, SPACE BAR next field, Esc previous field or\n"
    "                leave, Enter accepts\n"
    "  Pop-ups       Enter closes them\n"
    "\n"
    "Files (in the current directory):\n"
    "  mx8kcfg.tab   the link settings: -1,\"port\",\"rate\",\"address\",\"jog duration\"; a\n"
    "                first value other than -1 brings the configuration window up first\n"
    "  Message.txt   up to five lines for the message window\n"
    "\n"
    "Environment:\n"
    "  MX8K_COM1, MX8K_COM2  the devices of serial ports 1 and 2 (default /dev/ttyS0 and\n"
    "                        /dev/ttyS1; a USB adapter is usually /dev/ttyUSB0), or a\n"
    "                        network port: tcp://HOST:PORT or rfc2217://HOST:PORT\n"
    "  MX8K_TRACE            a file to which every frame, reply and error is appended\n"
    "\n"
    "Exit status: 0 after Exit, 1 when mx8kcfg.tab cannot be read, there is no terminal or\n"
    "the output is lost, 2 for a wrong argument. See ctlpanel(1).\n";

}  // namespace

// An empty result and status 0 differ: after --help the optional holds 0 and still tests true, so
// a caller must check whether a value is present, not whether it is nonzero.
std::optional<int> handle_command_line(std::span<const std::string_view> args, std::ostream& out,
                                       std::ostream& err) {
    // The conversion is spelled out because a string_view does not turn into a std::string
    // implicitly.
    host::CommandLine line("ctlpanel", std::string(help_text));
    return line.parse(args, out, err);
}

}  // namespace panel
