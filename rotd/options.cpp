/*
 * Turns the command line into an Options, or into an exit status when there is nothing to run. The
 * options are first registered on one host::CommandLine, with their ranges, the options they need
 * or exclude and, where text must become something else, a callback. No argument is read until
 * line.parse at the end. A callback refuses a value by throwing CLI::ValidationError with the
 * words for the user.
 */
#include "rotd/options.h"

#include "host/core/command_line.h"
#include "host/core/quoted.h"

namespace rotd {
namespace {

// The ranges and defaults are written out by hand, so a change must be made in each place: the 200
// to 60000 of --poll-ms stands here and in parse_options, its default 1000 here and in Options.
// Adjacent literals join into one string, so each line carries its own newline.
constexpr std::string_view help_text =
    "Usage: mx8krotd [--config FILE] [--site FILE] [--listen HOST:PORT]\n"
    "                [--frame-port HOST:PORT | --frame-port off] [--poll-ms N] [--read-only]\n"
    "                [--operator-quiet SECONDS] [--hand-move SECONDS]\n"
    "                [--track FILE [--sat NAME] [--track-max-age DAYS]]\n"
    "                [--park-idle MINUTES] [--log-time auto|on|off]\n"
    "                [--max-clients N] [--idle-timeout SECONDS]\n"
    "                [--http [ADDR:]PORT | --http off] [--http-control]\n"
    "                [--http-token-file FILE] [--http-host NAME]...\n"
    "       mx8krotd [--config FILE] [--site FILE] [--listen HOST:PORT] --print-gpredict-config\n"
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
    "  --park-idle MINUTES\n"
    "                     park the dish (the site file's park position) once no rotator\n"
    "                     client has sent a command, and the operator has not had the\n"
    "                     dish, for this long, 1 to 1440; not with --track or --read-only\n"
    "  --log-time auto|on|off\n"
    "                     the UTC time at the head of each log line; auto (the default):\n"
    "                     on, except when standard error is systemd's journal, which\n"
    "                     stamps the lines itself\n"
    "  --print-gpredict-config\n"
    "                     print the site's limits and a gpredict rotator file (.rot) for\n"
    "                     them, and end\n"
    "  --http [ADDR:]PORT the web page with the dish's sky view, its JSON API under /api/\n"
    "                     and Prometheus metrics at /metrics (off by default; the usual\n"
    "                     port 8073): on 127.0.0.1 unless ADDR names another address;\n"
    "                     any other than the machine's own belongs behind a reverse proxy\n"
    "                     with TLS and a login, or an SSH tunnel; --http off: none\n"
    "  --http-control     the page and the API may move the dish (not with --read-only);\n"
    "                     each control carries the token of the token file\n"
    "  --http-token-file FILE\n"
    "                     the token controls must carry (default mx8krotd.token beside\n"
    "                     the site file, made with mode 0600 at the first start)\n"
    "  --http-host NAME   another name the page is reached by (a reverse proxy's, the\n"
    "                     machine's), with or without :PORT; may be repeated\n"
    "  --max-clients N    rotator clients served at once (default: the open-file limit,\n"
    "                     raised at start toward its hard limit up to 65536, less 48 kept\n"
    "                     for the daemon; 976 with the usual 1024); fewer when given. With\n"
    "                     that many connected, a new client is served and the one idle\n"
    "                     longest is closed (logged)\n"
    "  --idle-timeout SECONDS\n"
    "                     close a rotator client that has sent nothing for this long,\n"
    "                     1 to 604800; default none: a tracker may sit idle between passes\n"
    "\n"
    "MX8K_COM1 and MX8K_COM2 name the devices of ports 1 and 2, as for the other programs.\n"
    "Exit status: 0 ended by SIGTERM or SIGINT; 1 cannot listen; 2 a wrong argument, or a\n"
    "file that is missing or wrong (FILE:LINE: reason).\n";

}  // namespace

// The callbacks below write a field only when its option is given; otherwise it keeps the default
// from Options. When a status comes back, options may be filled in part; run() in main returns
// that status before it looks at them.
std::optional<int> parse_options(std::span<const std::string_view> args, std::ostream& out,
                                 std::ostream& err, Options& options) {
    host::CommandLine line("mx8krotd", std::string(help_text));
    line.text("--config", options.config);
    line.text("--site", options.site);
    line.number("--poll-ms", options.poll_ms, 200, 60000);
    // The pointer is kept because later options name this one in excludes. In CLI11 an exclusion
    // holds both ways, so the order of the two on the command line does not matter.
    CLI::Option* read_only = line.flag("--read-only", options.read_only);
    line.number("--operator-quiet", options.operator_quiet_s, 0, 3600);
    line.number("--hand-move", options.hand_move_s, 1, 60);
    // The range starts at 1 while the default in Options is 0, so 0 can only mean that the option
    // was not given: the open-file limit then decides. In the same way 0 stands for "not given"
    // with --idle-timeout, --track-max-age and --park-idle. For --operator-quiet 0 is an ordinary
    // value.
    line.number("--max-clients", options.max_clients, 1, 1000000);
    line.number("--idle-timeout", options.idle_timeout_s, 1, 604800);
    // A read-only daemon refuses the stop too: nothing could end its track.
    CLI::Option* track = line.text("--track", options.track_file)->excludes(read_only);
    // The need works one way: --sat without --track is an error, while --track alone leaves
    // track_sat empty, which stands for the only set in the file.
    line.text("--sat", options.track_sat)->needs(track);
    line.number("--track-max-age", options.track_max_age_days, 1, 365)->needs(track);
    // Parking moves the dish, so it clashes with --read-only; a program track steers the dish
    // itself, even while it waits for its satellite. The longest wait, 1440 minutes, is one day.
    line.number("--park-idle", options.park_idle_min, 1, 1440)
        ->excludes(track)
        ->excludes(read_only);
    // This may stand beside --track, say: run() tests it right after parsing and returns before
    // the daemon is started.
    line.flag("--print-gpredict-config", options.print_gpredict_config);
    std::string log_time;
    // The local string only takes the raw text; what counts is the enum the callback sets. The
    // comparison is exact, so "Auto" is refused like any other word.
    line.text("--log-time", log_time)->each([&options](const std::string& v) {
        if (v == "auto")
            options.log_time = LogTime::automatic;
        else if (v == "on")
            options.log_time = LogTime::on;
        else if (v == "off")
            options.log_time = LogTime::off;
        else
            throw CLI::ValidationError(host::quoted(v) + " is not auto, on or off");
    });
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
    std::string http;
    line.text("--http", http)->each([&options](const std::string& v) {
        if (v == "off") {
            options.http.reset();
            return;
        }
        std::optional<host::HostPort> hp;
        if (!v.empty() && v.find_first_not_of("0123456789") == std::string::npos && v.size() <= 5)
            hp = host::parse_host_port("127.0.0.1:" + v);
        else
            hp = host::parse_host_port(v);
        if (!hp)
            throw CLI::ValidationError(host::quoted(v) +
                                       " is not [ADDR:]PORT (a port from 0 to 65535) or off");
        options.http = *hp;
    });
    line.flag("--http-control", options.http_control)->excludes(read_only);
    line.text("--http-token-file", options.http_token_file);
    std::string names;
    // TakeAll keeps every value when the option is repeated, and the callback gets them one at a
    // time: --http-host a --http-host b appends a and then b to http_hosts.
    line.text("--http-host", names)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->each([&options](const std::string& v) { options.http_hosts.push_back(v); });
    // The callbacks hold options by reference and the options are bound to locals such as listen
    // and names, so parsing has to happen here, while those still exist.
    return line.parse(args, out, err);
}

}  // namespace rotd
