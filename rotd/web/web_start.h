#pragma once
// The web side as the daemon starts it from its options: the token file read (or made), the
// sky of the site file with the satellites seen, the server listening and its address logged.
#include <memory>

#include "host/core/event_pump.h"
#include "rotd/controller_line.h"
#include "rotd/daemon.h"
#include "rotd/dish.h"
#include "rotd/event_log.h"
#include "rotd/options.h"
#include "rotd/web/sky.h"
#include "rotd/web/web_server.h"

namespace rotd {

struct WebSide {
    WebSide(const Station& station, const std::string& site_name, const std::string& seen_file,
            host::EventPump& pump, Dish& dish, const EventLog& log, web::WebOptions options)
        : sky(*station.site, site_name, station.satellites, station.beam_width, seen_file),
          server(pump, dish, *station.site, sky, log, std::move(options)) {}
    void set_client_counts(web::WebServer::ClientCounts c) {
        server.set_client_counts(std::move(c));
    }

    web::Sky sky;
    web::WebServer server;
};

// Nothing, with the reason logged and the exit status in `status`, when the token file is
// wrong or the address cannot be listened on.
std::unique_ptr<WebSide> start_web(const Options& o, const Station& station, host::EventPump& pump,
                                   Dish& dish, ControllerLine& line, const EventLog& log,
                                   int& status);

}  // namespace rotd
