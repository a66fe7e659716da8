/*
 * Turns the daemon's options into a running web server: settings first, then the token if controls
 * are on, then the object itself, its links to the controller line, and the listening port. A
 * failure sets status and returns null; success leaves status alone.
 */
#include "rotd/web/web_start.h"

#include <filesystem>

#include "rotd/web/token_file.h"

namespace rotd {

std::unique_ptr<WebSide> start_web(const Options& o, const Station& station, host::EventPump& pump,
                                   Dish& dish, ControllerLine& line, const EventLog& log,
                                   int& status) {
    web::WebOptions w;
    // The caller must have made sure that o.http holds an address.
    w.listen = *o.http;
    w.control = o.http_control;
    w.names = o.http_hosts;
    // A read-only server neither reads nor makes a token file, so a bad one stops the start only
    // when controls are wanted.
    if (o.http_control) {
        const std::string path =
            o.http_token_file.empty() ? web::default_token_path(o.site) : o.http_token_file;
        host::Result<std::string> token = web::load_token(path);
        if (!token) {
            log.line(token.reason());
            status = exit_bad_file;
            return nullptr;
        }
        w.token = *token;
        log.line("web controls on: each carries the token of " + path);
    }
    // For a site file "conf/home.site" the name is "home", and the file of seen satellites lies in
    // "conf" too.
    const std::filesystem::path dir = std::filesystem::path(o.site).parent_path();
    const std::string site_name = std::filesystem::path(o.site).stem().string();
    auto side = std::make_unique<WebSide>(station, site_name, (dir / "mx8krotd.seen").string(),
                                          pump, dish, log, std::move(w));
    // The line is captured by reference here and must outlive the returned object.
    side->server.set_frames_sent([&line] { return line.frames_sent(); });
    side->server.set_line(line, station.address);
    if (const host::Result<void> e = side->server.listen(); !e) {
        log.line(e.reason() + " (the web page; --http off runs without it)");
        status = exit_cannot_listen;
        return nullptr;
    }
    // Logged after listen(), when a port chosen by the system is known.
    log.line("web page at " + side->server.address() +
             (o.http_control ? " (controls on)" : " (read-only; --http-control allows controls)"));
    return side;
}

}  // namespace rotd
