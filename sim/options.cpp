/*
 * Fills an Options value from the command line and builds the help text. read_command_line() first
 * binds each option to a field or a local string, then sets a final callback for the checks that
 * need several options or parsing by hand, and last runs the parse that drives both. Values that
 * arrive as plain text wait in the local strings until the callback has turned them into typed
 * fields. A check that fails there throws CLI::ValidationError. The ranges and defaults in the
 * help are written out by hand, so a change to a check or to a default in Options has to be made
 * there too.
 */
#include "sim/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "host/core/command_line.h"
#include "host/core/quoted.h"
#include "host/net/tcp_listener.h"
#include "host/serial/serial_port.h"
#include "host/serial/tty_serial_port.h"
#include "sim/console_commands.h"

namespace sim {

// An option that is not given leaves its field at the default from Options. When a status is
// returned, the fields may be only partly filled; the caller leaves with that status and does not
// use them.
std::optional<int> read_command_line(std::span<const std::string_view> args, Options& o,
                                     std::ostream& out, std::ostream& err) {
    host::CommandLine line("mx8ksim", help_text(), "--help,-h");
    line.flag("--no-stdin", o.no_stdin);
    line.flag("--any-line", o.any_line);
    // The range is "1" to "o" in ASCII, so the address fits the single byte that run() casts it to
    // and can be printed as a character.
    line.number("--address", o.address, 49, 111);
    // Only the outer limits: 2401 passes here, and whether it is a rate a serial port can have is
    // left to the final callback.
    line.number("--baud", o.baud, 50, 115200);
    line.number("--rate", o.rate, 1, 100000);
    line.text("--sats", o.sats_file);
    line.text("--log", o.log_file);
    line.text("--link", o.link);
    line.text("--replay", o.replay_file);
    // Taken as text, so that the callback can insist on the whole word and quote it in its own
    // message. Both start empty, which is also how they stay when the option is not given.
    std::string speed, divergence;
    // The option handles are kept for their count(), which tells an option given with its default
    // value from one not given at all.
    const CLI::Option* speed_given = line.text("--replay-speed", speed);
    const CLI::Option* divergence_given = line.text("--on-divergence", divergence);
    const CLI::Option* device = line.text("--device", o.device);
    std::string tcp_text;
    const CLI::Option* tcp = line.text("--tcp", tcp_text);

    // CLI11 runs this once the options have been parsed, so the bound fields hold their values by
    // then. It captures locals by reference, which holds because line.parse() below runs before
    // this function returns.
    line.app().final_callback([&] {
        // Checked for each kind of line, not just for --device, since the rate also sets the
        // timing of the replies.
        if (!host::baud_supported(o.baud))
            throw CLI::ValidationError("--baud: " + std::to_string(o.baud) +
                                       " is not a serial rate (300, 1200, 2400, 4800, 9600, "
                                       "19200, ...)");
        // The sum catches both mistakes: one of each makes 2, and so does the same option counted
        // twice.
        if (device->count() + tcp->count() > 1)
            throw CLI::ValidationError("give one of --device and --tcp, once");
        // With neither option given, the transport stays at its default, the pseudo-terminal.
        // These assignments must come before the --link check further down, which reads the
        // transport.
        if (device->count()) o.transport = Transport::device;
        if (tcp->count()) {
            o.transport = Transport::tcp;
            const bool digits =
                !tcp_text.empty() && std::all_of(tcp_text.begin(), tcp_text.end(), [](char c) {
                    // The cast is required: isdigit is undefined for a negative value, which a
                    // plain char outside ASCII can have.
                    return std::isdigit(static_cast<unsigned char>(c));
                });
            const auto where = host::parse_host_port(digits ? "127.0.0.1:" + tcp_text : tcp_text);
            // The input decides the message: digits alone, such as 70000, are told the range for a
            // port, and anything else is told the two accepted forms.
            if (!where && digits)  // as the other numbers say it
                throw CLI::ValidationError("--tcp: " + host::quoted(tcp_text) +
                                           " is not a number from 0 to 65535");
            if (!where)
                throw CLI::ValidationError("--tcp: " + host::quoted(tcp_text) +
                                           " is neither a port nor HOST:PORT ([::1]:PORT)");
            // Written only when --tcp was given and parsed; otherwise the default host and port
            // stay.
            o.tcp_host = where->host;
            o.tcp_port = where->port;
        }
        if (speed_given->count()) {
            // from_chars does not depend on the locale and skips no leading spaces. It stops at
            // the first character that does not fit, so the end pointer has to be compared too:
            // "1.5" is used up whole, but "2x" stops before the x and is refused. Empty text gives
            // an error code.
            const auto r =
                std::from_chars(speed.data(), speed.data() + speed.size(), o.replay_speed);
            // The range is written as a negated "inside" test because from_chars accepts "nan":
            // each comparison with it is false, so the negation refuses it. Testing for below 0 or
            // above 100 would let it through.
            if (r.ec != std::errc() || r.ptr != speed.data() + speed.size() ||
                !(o.replay_speed >= 0 && o.replay_speed <= 100))
                throw CLI::ValidationError("--replay-speed: \"" + speed +
                                           "\" is not a number from 0 to 100");
        }
        // When the option is not given the text is empty, no name matches and the count is 0, so
        // the default stays. A word that is given but unknown, or given empty, reaches the error.
        if (divergence == "stop")
            o.on_divergence = OnDivergence::stop;
        else if (divergence == "model")
            o.on_divergence = OnDivergence::model;
        else if (divergence == "exit")
            o.on_divergence = OnDivergence::exit;
        else if (divergence_given->count())
            throw CLI::ValidationError("--on-divergence: give stop, model or exit");
        // Goes by whether the options were given, not by their values, so even --replay-speed 1,
        // the default, is refused without --replay instead of being ignored.
        if ((speed_given->count() || divergence_given->count()) && o.replay_file.empty())
            throw CLI::ValidationError("--replay-speed and --on-divergence go with --replay");
        // Only a pseudo-terminal has a device path of its own for the link to point to, so the
        // combination is refused here, before any line is opened.
        if (!o.link.empty() && o.transport != Transport::pty)
            throw CLI::ValidationError(
                "--link names the pseudo-terminal; it cannot go with --device or --tcp");
    });
    // Everything above only describes the options; the fields are filled and the final callback
    // runs in this call. Its result goes straight to the caller: a status to exit with, or nothing
    // when the simulator is to run.
    return line.parse(args, out, err);
}

// Joins two fixed texts around console_help(), so the list of console commands is kept with the
// console code and is not repeated here.
std::string help_text() {
    // A raw string: quotes, backslashes and line breaks stand in it as they are printed, and
    // indentation is part of the output. A closing parenthesis directly followed by a double quote
    // would end it early, so the text must not contain that pair.
    return R"(Usage: mx8ksim [OPTION]...
A simulator of the MX8100 antenna positioner controller, to run the control panel,
the service terminal and the tests against, without a dish.

The line:
  (default)         open a pseudo-terminal and serve it; its device path is the first
                    line of standard output, so that  MX8K_COM1=<that path> ctlpanel
                    works at once
  --link PATH       also make PATH a symbolic link to that pseudo-terminal, so that a
                    simulator started again is found at the same path; PATH.lock beside
                    it is locked while the simulator runs: a link a running simulator
                    serves is refused, a stale one is replaced, any other file at PATH is
                    refused; both are removed on exit
  --device PATH     serve an existing serial device instead (a real port to a PC, or one
                    end of a socat pair), set to 7 data bits, even parity, 1 stop bit at
                    the --baud rate; its path is the first line of standard output
  --tcp PORT        listen on 127.0.0.1:PORT for one raw TCP client at a time, as a
                    serial-to-network server does: a new client takes the line over from
                    the one connected ("kick old user"); PORT 0 takes a free port; the
                    first line of standard output is 127.0.0.1:<port>
  --tcp HOST:PORT   the same on another address of this machine ([::1]:PORT for IPv6)

The controller:
  --address N       device address, 49 to 111 (the characters "1" to "o"); default 49
  --baud N          line rate in bit/s for the timing of replies (10 bits a byte), and
                    the rate of --device; default 2400. On its pseudo-terminal the
                    controller understands only frames sent at this rate: what the
                    program on the other side sent at another rate is not answered (the
                    reason goes to standard error)
  --any-line        understand frames whatever rate the pseudo-terminal is set to
  --rate N          drive speed in counts per second for Auto moves and fast jogs
                    (slow jogs: a tenth of it); default 500
  --sats FILE       the stored satellites, up to 40, one a line:
                        NAME, AZ, EL, POL
                    NAME 1 to 10 characters (no comma or "#"), AZ and EL counts from 0 to
                    65535, POL H or V; "#" starts a comment, blank lines are skipped.
                    A bad line is reported as FILE:LINE: what is wrong, with exit status
                    2; so is a FILE that is not a regular file or is larger than 1 MiB.
                    Without --sats: twelve well-known satellites (TELSTAR 11 to ASTRA 2)
  --log FILE        append every frame received and every reply sent to FILE, a line
                    each: milliseconds since the start, RX or TX, the bytes in hex; FILE
                    must be a regular file (a FIFO is refused: it could stop the line)
  --replay FILE     answer from a recording instead of the model: FILE is a program's
                    trace (MX8K_TRACE) or a --log of the simulator. Each frame received
                    is answered with the bytes the recording has after the same frame,
                    after the recorded delay: noise, short and off-line answers as they
                    came, nothing where nothing came. Frames are matched by content and
                    order, not by time: a frame sent again, or a query (Query_Id, Query,
                    Query_Name) the recording has no more of there, gets the last answer
                    recorded to it; repeats and queries the program no longer makes are
                    skipped. Standard error tells at the end how many of the recorded
                    frames were answered
  --replay-speed X  scale the recorded delays by X, 0 to 100 (2: twice as long; 0:
                    answer at once); default 1
  --on-divergence=stop|model|exit
                    what a frame the recording does not have next does (standard error
                    tells which frame was expected and which came, in hex and by name,
                    with the line of FILE): stop answers nothing more (the default), model
                    answers it and all after it from the controller model, put where the
                    last recorded Query reply had the dish; exit ends the simulator with
                    exit status 3
  --no-stdin        do not read commands from standard input (to run in the background)
  --help            print this help and exit
  --version         print the version and exit

How the controller behaves:
  - It answers only frames for its address, one reply a frame, closed by ETX and the XOR
    checksum: 11 bytes to Query_Id ("0", carries "MX8100"), 38 to Query ("1") and to
    Auto ("2"), jog ("3"), polarization ("4") and misc ("6"), 19 to Query_Name ("5").
  - A bad checksum, an unknown command code, or parameters of the wrong length or
    value are refused with NAK: 0x15, address, code, ETX, checksum (5 bytes).
  - Bytes outside a frame are discarded up to the next STX; a frame cut short by a new
    STX, or one longer than 16 bytes, is dropped unanswered.
  - The 38-byte reply: 3-12 the satellite name, 13 the satellite character (space: on
    the stored position; "!": within 200 counts of it, on both axes; '"': no satellite
    near, name blank), 14-18 azimuth and 19-23 elevation counts, 24-25 the polarizer
    position 00 to 99 (H at 25, V at 75), 26 the polarization character (32, +8 with
    automatic polarization, + 0 H, 1 h (within 15 of H), 2 V, 3 v, 4 neither), 27-30 the
    azimuth, elevation, polarizer and system status characters, 31-32 the number of the
    satellite shown (00 for none), 33-35 spaces, 36 ETX, 37 checksum.
  - Query_Name "NN": 3-4 NN again, 5-6 the number of satellites stored, 7-16 the name
    of satellite NN (01 to 40), blanks when there is none.
  - Auto (polarization letter + 10-character name; the name in any case, trailing
    spaces ignored) drives both axes at the same time to the stored counts; both show
    "Auto Move" until both have arrived. Polarization H or V goes to it, P to the
    satellite's own, a space to the satellite's own when automatic polarization is on
    (else it stays). An unknown name, or another letter, is refused with NAK. A drive in
    fault does not move: the reply shows the fault.
  - Jog (direction E W D U, speed F or S, duration 0000 to 9999 in milliseconds) moves
    one axis for the duration (at least one count; 0000 does not move), east and down
    counting down, west and up counting up, showing "Move East", "Move West", "Move
    Down", "Move Up"; a new jog replaces the one under way, and any jog ends an Auto
    move. Direction X stops both axes (and an Auto move). At count 0 or 65535 an axis
    stops with the limit status (East, West, Down, Up Limit).
  - Polarization: H and V turn the polarizer (status "TOGGLE"), C and W skew it by 2
    counts clockwise (up, "CW JOG") or counter-clockwise (down, "CCW JOG").
  - Misc: RA and RE reset the azimuth or elevation drive (stop it, clear its fault), RP
    stops the polarizer, PN and PF switch automatic polarization on and off; any other
    pair is answered with the status unchanged.
  - The dish starts on the first stored satellite. Each reply starts 5 ms after its
    command has arrived.
  - At most 8192 bytes wait to go out (half a minute at 2400 bit/s): beyond them the
    oldest are dropped, and standard error says so. What waits for a TCP client that
    goes is forgotten.

Commands on standard input, one a line (results on standard output):
)" + console_help() +
           R"(
End of standard input (Ctrl-D, or the end of a pipe or file) ends the simulator with
exit status 0, and so do SIGTERM, SIGINT and SIGHUP. Standard input at /dev/null ends
it at once: to run it in the background give --no-stdin, or keep standard input open,
for example  mx8ksim < <(sleep infinity) &

Exit status: 0 at a normal end, 1 when the line cannot be opened or fails (or standard
output is lost), 2 for a bad argument, a bad satellite file or recording (FILE:LINE: what
is wrong), or a --link path that is not a link or that a running simulator serves, 3 when
a replay has diverged with --on-divergence=exit.
)";
}

}  // namespace sim
