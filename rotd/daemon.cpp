/*
 * Reads the station's two files into a Station, builds the daemon's parts on it and turns one loop
 * until a signal comes. The parts are chained by reference: the pump carries the session, the
 * session the controller line, the line the dish, and the servers sit on top, so they are made in
 * that order and destroyed in reverse. Each turn of the loop gives the line, the dish and the
 * optional helpers their moment, then sleeps until the earliest time one of them names or until
 * the pump has an event. A bad file or a failure to listen ends the start before the serial port
 * is opened.
 */
#include "rotd/daemon.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "host/core/clock.h"
#include "host/core/event_pump.h"
#include "host/core/quoted.h"
#include "host/core/regular_file.h"
#include "host/core/signals.h"
#include "host/core/version.h"
#include "host/net/port_by_name.h"
#include "pointing/site_file.h"
#include "rotd/client_limit.h"
#include "rotd/controller_line.h"
#include "rotd/dish.h"
#include "rotd/frame_server.h"
#include "rotd/gpredict_config.h"
#include "rotd/idle_park.h"
#include "rotd/number_text.h"
#include "rotd/program_track.h"
#include "rotd/rotator_server.h"
#include "rotd/web/web_start.h"
#include "session/link_config.h"
#include "session/session.h"

namespace rotd {
namespace {

constexpr std::size_t max_file_bytes = 64 * 1024;  // a site file or mx8kcfg.tab is far less

// The whole of a small regular file, or the reason it cannot be read. A FIFO or a device is
// refused before it is opened for reading, so that nothing waits on it.
host::Result<std::string> read_small_file(const std::string& path) {
    std::string text;
    // A FileError that tests true is a failure; its reason is passed on without a file name, which
    // the caller adds.
    if (const host::FileError e = host::read_regular_file(path, max_file_bytes, text))
        return host::Result<std::string>::failure(e.reason());
    return text;
}

// The link settings' file: as named, or else the file of that name in another letter case, as
// a copy from a DOS machine may be (MX8KCFG.TAB); the control panel finds it so too.
std::string link_settings_file(const std::string& named) {
    const std::filesystem::path p(named);
    // A path that ends in a separator has no file name to look for and goes back unchanged.
    if (!p.has_filename()) return named;
    // With no directory given, the current one is searched and only the file name kept, so that
    // messages show the name without a leading "./".
    if (!p.has_parent_path()) return host::find_file(".", named).filename().string();
    return host::find_file(p.parent_path(), p.filename().string()).string();
}

std::string site_text(const pointing::SiteModel& m) {
    return "site " + two_decimals(m.latitude_deg()) + ", " + two_decimals(m.longitude_deg()) +
           "; azimuth " + two_decimals(m.azimuth_range().min) + " to " +
           two_decimals(m.azimuth_range().max) + ", elevation " +
           two_decimals(m.elevation_range().min) + " to " + two_decimals(m.elevation_range().max);
}

// UTC now, tied to a reading of the daemon's clock.
UtcAnchor utc_now(const host::Clock& clock) {
    // The wall clock and the daemon's clock are read one right after the other, as the pair stands
    // for a single moment.
    const auto since_1970 = std::chrono::system_clock::now().time_since_epoch();
    const double seconds = std::chrono::duration<double>(since_1970).count();
    // 2440587.5 is the Julian date of 1970-01-01 00:00 UTC; 43200 s later, at noon, the sum gives
    // 2440588.0.
    return {2440587.5 + seconds / 86400.0, clock.now_us()};
}

}  // namespace

// The first fault ends the reading, the site file's before the link settings', so the user sees
// one message at a time.
host::Result<Station> load_station(const Options& o) {
    auto fail = [](std::string why) { return host::Result<Station>::failure(std::move(why)); };
    const std::string site_name = host::quoted(o.site);
    const host::Result<std::string> site_file = read_small_file(o.site);
    if (!site_file) {
        return fail("cannot read the site file " + site_name + ": " + site_file.reason() +
                    " (dishcal --site writes one)");
    }
    pointing::SiteFileError site_error;
    const auto values = pointing::parse_site_file(*site_file, site_error);
    if (!values) {
        // A line number of 0 means the fault belongs to no one line, and the message is then
        // "FILE: reason" without the number.
        return fail(o.site + ":" + (site_error.line ? std::to_string(site_error.line) + ":" : "") +
                    " " + site_error.reason);
    }
    Station s;
    host::Result<pointing::SiteModel> model = pointing::SiteModel::build(*values);
    if (!model) {
        return fail(o.site + ": " + model.reason());
    }
    s.satellites = values->satellites;
    s.beam_width = values->beam_width;
    s.site = *std::move(model);

    const std::string config = link_settings_file(o.config);
    const host::Result<std::string> link_text = read_small_file(config);
    if (!link_text) {
        return fail("cannot read the link settings " + host::quoted(config) + ": " +
                    link_text.reason());
    }
    const std::vector<std::string> v = session::read_link_values(*link_text);
    // The values are used by position, 1 to 3, so four must be there although the first is not
    // used here.
    if (v.size() < 4) {
        return fail(config + ": " + std::to_string(v.size()) +
                    " values, the port, data rate and device address are needed");
    }
    const auto address = session::device_address(v[3]);
    if (!address) {
        return fail(config + ": the device address " + host::quoted(v[3]) + " is not 49 to 111");
    }
    s.port = v[1];
    s.data_rate = v[2];
    // The address has passed the check for 49 to 111, so the narrowing to eight bits loses
    // nothing.
    s.address = static_cast<std::uint8_t>(*address);
    return s;
}

int run_daemon(const Options& o, const EventLog& log) {
    const host::Result<Station> station = load_station(o);
    if (!station) {
        log.line(station.reason());
        return exit_bad_file;
    }
    host::SteadyClock clock;
    std::optional<TrackElements> elements;
    // Stays unset without a track file; it is read only where elements are set, and both are set
    // together.
    UtcAnchor utc;
    if (!o.track_file.empty()) {
        utc = utc_now(clock);
        std::optional<double> max_age;
        // Zero days leaves the limit empty rather than passing on an age of 0.
        if (o.track_max_age_days > 0) max_age = o.track_max_age_days;
        host::Result<TrackElements> loaded =
            load_track_elements(o.track_file, o.track_sat, max_age, utc.julian_date);
        if (!loaded) {
            log.line(loaded.reason());
            return exit_bad_file;
        }
        elements = *std::move(loaded);
    }
    host::PollPump pump(clock);
    host::SignalWatch signals;
    host::SourceRegistration signal_reg(pump, signals);
    host::PortOpener opener(pump);  // a device, or a tcp:// or rfc2217:// port
    session::Session session(clock, pump, opener);
    ControllerLine line(session, clock, station->address);
    const std::string info = "MX8100 dish (mx8krotd " + std::string(host::version) + ", port " +
                             station->port + " at " + station->data_rate + " bit/s, address " +
                             std::to_string(station->address) + ")";
    Dish dish(line, *station->site, clock, log, o.poll_ms, info);
    std::optional<ProgramTrack> track;
    if (elements) track.emplace(dish, *station->site, clock, log, std::move(*elements), utc);
    // Widened before the multiplication, so that a large number of seconds cannot overflow an int.
    dish.set_operator_quiet_ms(std::int64_t{o.operator_quiet_s} * 1000);
    dish.set_hand_move_ms(std::int64_t{o.hand_move_s} * 1000);
    log.line(std::string("version ") + host::version + ", " + site_text(*station->site) + " (" +
             gpredict_limits_text(*station->site) + "; --print-gpredict-config prints a .rot)");
    // The limit is raised first, because the number of clients allowed is worked out from the
    // result.
    const std::size_t open_files = raise_open_file_limit();
    ClientLimits limits;
    limits.max_clients = clients_for_open_files(open_files);
    // The option can only lower the number: with room for 200, asking for 50 gives 50 and asking
    // for 500 still gives 200.
    if (o.max_clients > 0)
        limits.max_clients = std::min(limits.max_clients, static_cast<std::size_t>(o.max_clients));
    if (o.idle_timeout_s > 0)
        limits.idle_timeout_us = std::int64_t{o.idle_timeout_s} * host::us_per_s;
    log.line("rotator clients: at most " + std::to_string(limits.max_clients) +
             " (open-file limit " + std::to_string(open_files) + ")" +
             (limits.idle_timeout_us
                  ? ", closed after " + std::to_string(o.idle_timeout_s) + " s idle"
                  : ""));
    std::optional<IdlePark> idle;
    if (o.park_idle_min > 0) {
        // Checked before anything reads the park position, which is dereferenced without a further
        // test below.
        if (!station->site->park()) {
            log.line("--park-idle needs a park position in the site file " + host::quoted(o.site));
            return exit_bad_file;
        }
        // Counted in 64 bits: 36 minutes are 2,160,000,000 us, already more than a 32-bit int
        // holds.
        idle.emplace(dish, clock, log, std::int64_t{o.park_idle_min} * 60 * host::us_per_s);
        log.line("park on idle: at azimuth " + two_decimals(station->site->park()->azimuth) +
                 ", elevation " + two_decimals(station->site->park()->elevation) + " after " +
                 std::to_string(o.park_idle_min) + " minutes without a rotator client's command");
    }
    // With parking on idle, rotator clients reach the dish through the IdlePark; the web side is
    // given the dish itself.
    Rotator& served = idle ? static_cast<Rotator&>(*idle) : dish;
    RotatorServer server(pump, served, o.read_only, log, host::TcpConnection::default_output_limit,
                         limits);
    if (const host::Result<void> e = server.listen(o.listen); !e) {
        log.line(e.reason());
        return exit_cannot_listen;
    }
    // Made even when the frame port is off, since the web side's client counts refer to it; it
    // just never listens then.
    FrameServer frames(pump, line, dish.observer(), o.read_only, log);
    if (o.frame_port) {
        if (const host::Result<void> e = frames.listen(*o.frame_port); !e) {
            log.line(e.reason() + " (the frame port; --frame-port off runs without it)");
            return exit_cannot_listen;
        }
    }
    std::unique_ptr<WebSide> web;
    if (o.http) {
        int status = 0;
        web = start_web(o, *station, pump, dish, line, log, status);
        // A null result ends the daemon with the status start_web() has set.
        if (!web) return status;
        // The callback holds references to both servers; web is declared after them and so is
        // destroyed first.
        web->set_client_counts([&server, &frames] {
            return std::vector<std::pair<std::string, std::size_t>>{{"rotator", server.clients()},
                                                                    {"frame", frames.clients()}};
        });
    }
    // A port that does not open is only logged, and the clients are served all the same.
    if (session::SerialFailure f = session.open(station->port, station->data_rate))
        log.line("port " + station->port + ": error " + std::to_string(f.number) + ": " + f.reason +
                 " (tried again at each poll)");
    else
        log.line("port " + station->port + " open at " + station->data_rate + " bit/s, address " +
                 std::to_string(station->address));

    try {
        for (;;) {
            // The line goes first: ending an exchange calls its done(), which gives the dish its
            // new report before dish.service() decides whether to poll.
            line.service();
            dish.service();
            if (track) track->service();
            if (idle) idle->service();
            std::optional<std::int64_t> wake = line.next_wake_us();
            if (const auto d = dish.next_wake_us(); d && (!wake || *d < *wake)) wake = d;
            if (const auto t = track ? track->next_wake_us() : std::nullopt;
                t && (!wake || *t < *wake))
                wake = t;
            if (const auto i = idle ? idle->next_wake_us() : std::nullopt;
                i && (!wake || *i < *wake))
                wake = i;
            pump.wait(wake);
        }
    } catch (const host::Interrupted& e) {
        // stop_on_exit() may wait on the pump for the controller's answer, and a second signal
        // during that wait is thrown from here too.
        try {
            dish.stop_on_exit();
        } catch (const host::Interrupted&) {
            log.line("a second signal: ended without waiting for the stop");
        }
        // Reached after one signal or two, so the port is closed before the last line is logged.
        session.close();
        log.line("ended by signal " + std::to_string(e.signo()));
    }
    return 0;
}

}  // namespace rotd
