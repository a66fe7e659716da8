#pragma once
// The command line of mx8krotd.
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/net/tcp_listener.h"

namespace rotd {

inline constexpr int default_port = 4533;        // the rotator daemon's port, as Hamlib's rotctld
inline constexpr int default_frame_port = 4534;  // the controller's frames

// Whether each log line starts with the time: automatic leaves it to systemd's journal when
// that is where the log goes.
enum class LogTime { automatic, on, off };

struct Options {
    std::string config = "mx8kcfg.tab";  // the link settings, as the control panel keeps them
    std::string site = "mx8k.site";      // the calibration, as dishcal --site writes it
    host::HostPort listen{"127.0.0.1", default_port};
    // Where frame clients connect; nothing with --frame-port off.
    std::optional<host::HostPort> frame_port = host::HostPort{"127.0.0.1", default_frame_port};
    int poll_ms = 1000;  // between status polls while the dish is still
    bool read_only = false;
    // After an operator's command on the frame port, the dish must have been still this long
    // before a rotator client moves it again.
    int operator_quiet_s = 10;
    int hand_move_s = 5;  // a hand move (M) ends unless its client sends it again in this time
    // Program track: the element file, the set's name in it (empty: the file's only set), and
    // the age limit of the elements in days (0: 14 for near-earth orbits, 30 for deep space).
    std::string track_file;
    std::string track_sat;
    int track_max_age_days = 0;
    LogTime log_time = LogTime::automatic;
    // Park at the site's park position once no rotator client has sent anything for this many
    // minutes (0: never).
    int park_idle_min = 0;
    // Print the limits and a gpredict rotator file for them, and end.
    bool print_gpredict_config = false;
    // The web page, its API and metrics (nothing: off); controls only with http_control; the
    // token file (empty: mx8krotd.token beside the site file); more names allowed in Host.
    std::optional<host::HostPort> http;
    bool http_control = false;
    std::string http_token_file;
    std::vector<std::string> http_hosts;
    // Rotator clients served at once: 0 for what the open-file limit allows, or fewer.
    int max_clients = 0;
    int idle_timeout_s = 0;  // a rotator client silent this long is closed; 0: never
};

// Returns the exit status when the command line is answered here (help, version, a wrong
// argument), or nothing when the daemon is to run with the options.
std::optional<int> parse_options(std::span<const std::string_view> args, std::ostream& out,
                                 std::ostream& err, Options& options);

}  // namespace rotd
