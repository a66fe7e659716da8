#pragma once
// mx8krotd from start to end: the files read, the port opened, the clients served from the
// poller's position, and the way out on a signal with the dish stopped and the port released.
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "host/core/result.h"
#include "pointing/site_model.h"
#include "rotd/event_log.h"
#include "rotd/options.h"

namespace rotd {

inline constexpr int exit_cannot_listen = 1;
inline constexpr int exit_bad_file = 2;

// What the daemon takes from its two files.
struct Station {
    std::optional<pointing::SiteModel> site;
    std::string port, data_rate;
    std::uint8_t address = 0;
    // The site file's satellites and beam width, for the web page.
    std::vector<pointing::NamedSatellite> satellites;
    std::optional<double> beam_width;
};

// Reads the site file and the link settings; on a fault, the message for the user
// ("FILE:LINE: reason").
host::Result<Station> load_station(const Options& options);

// Runs until SIGTERM or SIGINT; returns the exit status, 0 after a signal whether or not the
// controller confirmed the stop.
int run_daemon(const Options& options, const EventLog& log);

}  // namespace rotd
