#include "rotd/options.h"

#include "host/core/command_line.h"
#include "host/core/quoted.h"

namespace rotd {
namespace {

constexpr std::string_view help_text =
    "Usage: mx8krotd [--config FILE] [--site FILE] [--listen HOST:PORT]\n"
    "                [--frame-port HOST:PORT | --frame-port off] [--poll-ms N] [--read-only]\n"
    "                [--operator-quiet SECONDS] [--hand-move SECONDS]\n"
    "                [--track FILE [--sat NAME] [--track-max-age DAYS]]\n"
    "       mx8krotd --help | --version\n"
    "\n"
    "The MX8100 dish on the network: serves Hamlib's rotator-daemon protocol (rotctld's)\n"
    "to tracking programs such as gpredict and rotctl -m 2, in degrees from the site\n"
    "calibration. On a second port it serves the controller's own frames, so that ctlpanel\n"
    "and cmdterm run beside it (MX8K_COM1=tcp://127.0.0.1:4534). Runs in the foreground in\n"
    "the station's directory and logs one line per event on standard error; SIGTERM or\n"
    "SIGINT ends it, stopping a move under way.\n"
    "\n"
    "  --config FILE      the link settings: port, data rate and device address\n"
    "                     (default mx8kcfg.tab, as the control panel keeps them)\n"
    "  --site FILE        the calibration, as dishcal --site writes it (default mx8k.site)\n"
    "  --listen HOST:PORT where rotator clients connect (default 127.0.0.1:4533;\n"
    "                     [::1]:4533 for IPv6); another address than the machine's own\n"
    "                     only when named\n"
    "  --frame-port HOST:PORT\n"
    "                     where frame clients connect (default 127.0.0.1:4534): each frame\n"
    "                     they send goes to the controller between the daemon's own polls,\n"
    "                     its reply back to them alone; --frame-port off: none\n"
    "  --poll-ms N        milliseconds between status polls while the dish is still,\n"
    "                     200 to 60000 (default 1000); every 2.5 s at most when no\n"
    "                     client has asked for the position for 10 s; while it moves,\n"
    "                     every 0.2 s\n"
    "  --read-only        refuse every command that would move the dish (RPRT -9; on the\n"
    "                     frame port only queries pass, other commands get a NAK)\n"
    "  --operator-quiet SECONDS\n"
    "                     after a frame client's command for the axes (the operator's\n"
    "                     hand), rotator clients' P, K and M get RPRT -9 until the dish has\n"
    "                     been still for this long, 0 to 3600 (default 10)\n"
    "  --hand-move SECONDS\n"
    "                     a hand move (M) ends this long after its last M from the same\n"
    "                     client, or when that client goes; 1 to 60 (default 5)\n"
    "  --track FILE       program track: follow the satellite of a two-line element set in\n"
    "                     FILE by itself, moving the dish when it points further off than\n"
    "                     the site's tolerance; a rotator client's P, K, M, S or R, or a\n"
    "                     frame client's command for the axes, ends it; not with\n"
    "                     --read-only\n"
    "  --sat NAME         the set in FILE to follow, by its name or catalog number (needed\n"
    "                     when FILE holds more than one)\n"
    "  --track-max-age DAYS\n"
    "                     refuse elements older than this, 1 to 365 (default 14 for\n"
    "                     near-earth orbits, 30 for deep space); the track ends when they\n"
    "                     pass it\n"
    "\n"
    "MX8K_COM1 and MX8K_COM2 name the devices of ports 1 and 2, as for the other programs.\n"
    "Exit status: 0 ended by SIGTERM or SIGINT; 1 cannot listen; 2 a wrong argument, or a\n"
    "file that is missing or wrong (FILE:LINE: reason).\n";

}  // namespace

std::optional<int> parse_options(std::span<const std::string_view> args, std::ostream& out,
                                 std::ostream& err, Options& options) {
    host::CommandLine line("mx8krotd", std::string(help_text));
    line.text("--config", options.config);
    line.text("--site", options.site);
    line.number("--poll-ms", options.poll_ms, 200, 60000);
    CLI::Option* read_only = line.flag("--read-only", options.read_only);
    line.number("--operator-quiet", options.operator_quiet_s, 0, 3600);
    line.number("--hand-move", options.hand_move_s, 1, 60);
    // A read-only daemon refuses the stop too: nothing could end its track.
    CLI::Option* track = line.text("--track", options.track_file)->excludes(read_only);
    line.text("--sat", options.track_sat)->needs(track);
    line.number("--track-max-age", options.track_max_age_days, 1, 365)->needs(track);
    std::string listen;
    line.text("--listen", listen)->each([&options](const std::string& v) {
        const auto hp = host::parse_host_port(v);
        if (!hp)
            throw CLI::ValidationError(host::quoted(v) +
                                       " is not HOST:PORT (a port from 0 to 65535)");
        options.listen = *hp;
    });
    std::string frames;
    line.text("--frame-port", frames)->each([&options](const std::string& v) {
        if (v == "off") {
            options.frame_port.reset();
            return;
        }
        const auto hp = host::parse_host_port(v);
        if (!hp)
            throw CLI::ValidationError(host::quoted(v) +
                                       " is not HOST:PORT (a port from 0 to 65535) or off");
        options.frame_port = *hp;
    });
    return line.parse(args, out, err);
}

}  // namespace rotd
