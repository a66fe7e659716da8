/*
 * Joins the dish, the sky and the event log to HTTP clients. Requests enter through handle(),
 * which checks the host and answers reads itself; a POST goes on to control() for its checks and
 * then to act(), which runs the command. In the other direction, the hooks set in the constructor
 * bring dish changes and log lines to dish_changed() and log_line(), which update the kept trail
 * and log and broadcast events to open streams. The kept log also serves act(), which takes the
 * reason for a refusal from it.
 */
#include "rotd/web/web_server.h"

#include <chrono>
#include <cmath>

#include "pointing/site_file.h"
#include "protocol/commands.h"
#include "rotd/web/page.h"

namespace rotd::web {
namespace {

using host::HttpReply;
using nlohmann::json;

// The page's own rules for the browser: nothing from elsewhere, no framing by another site.
constexpr const char* content_policy =
    "default-src 'none'; script-src 'self' 'unsafe-inline'; style-src 'unsafe-inline'; "
    "img-src 'self' data:; connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; "
    "form-action 'none'";

// The hand moves of the page have a client id of their own, far from the connections'.
constexpr ClientId page_client = ~ClientId{0} - 1;

// The replace handler turns bytes that are not valid UTF-8 into the replacement character; by
// default dump() would throw on them.
HttpReply json_reply(int status, const json& j) {
    return {status, "application/json", j.dump(-1, ' ', false, json::error_handler_t::replace)};
}

HttpReply error_reply(int status, const std::string& why) {
    return json_reply(status, {{"error", why}});
}

double system_seconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The HTTP status of a rotator result code, and the words when the log gave none.
std::pair<int, std::string> refusal_of(int code) {
    switch (code) {
        case rprt::invalid:
            return {400, "beyond the limits"};
        case rprt::rejected:
            return {409, "refused"};
        case rprt::timeout:
            return {503, "the controller does not answer"};
        case rprt::io_error:
            return {503, "the controller is off line or its port has failed"};
        case rprt::busy:
            return {503, "the controller line is busy"};
        case rprt::not_available:
            return {404, "no park position in the site file"};
        default:
            return {500, "error " + std::to_string(code)};
    }
}

// Nothing when the key is missing, the value is not a JSON number (the string "12" is not one), or
// it is not finite. Callers can thus treat absent and unusable alike.
std::optional<double> number_of(const json& body, const char* key) {
    const auto it = body.find(key);
    if (it == body.end() || !it->is_number()) return std::nullopt;
    const double v = it->get<double>();
    return std::isfinite(v) ? std::optional(v) : std::nullopt;
}

// One server-sent event; the empty line ends it. The data must be a single line, which dump()
// without indentation gives, since it escapes line breaks inside strings.
std::string event(std::string_view name, const std::string& data) {
    return "event: " + std::string(name) + "\ndata: " + data + "\n\n";
}

}  // namespace

WebServer::WebServer(host::EventPump& pump, Dish& dish, const pointing::SiteModel& site, Sky& sky,
                     const EventLog& log, WebOptions options)
    : pump_(pump),
      dish_(dish),
      site_(site),
      sky_(sky),
      log_(log),
      options_(std::move(options)),
      guard_(options_.listen, options_.names),
      http_(
          pump, [this](const host::HttpRequest& r) { return handle(r); }, options_.limits),
      wall_(system_seconds) {
    http_.set_headers({{"Content-Security-Policy", content_policy},
                       {"X-Content-Type-Options", "nosniff"},
                       {"Referrer-Policy", "no-referrer"},
                       {"X-Frame-Options", "DENY"},
                       {"Cache-Control", "no-store"}});
    // Both hooks capture this object, so the destructor must take them away. From here on each log
    // line also lands in log_lines_, which act() relies on.
    dish_.on_change([this] { dish_changed(); });
    log_.also_to([this](std::string_view line) { log_line(line); });
}

WebServer::~WebServer() {
    dish_.on_change(nullptr);
    log_.also_to(nullptr);
}

// Opens the port first, then sets the keep-alive time before registering with the pump, which
// would otherwise find a due time of 0. On failure nothing is registered.
host::Result<void> WebServer::listen() {
    if (const host::Result<void> e = http_.listen(options_.listen); !e) return e;
    if (options_.listen.port == 0) {  // the guard must know the port the system chose
        host::HostPort bound = options_.listen;
        bound.port = http_.port();
        guard_ = RequestGuard(bound, options_.names);
    }
    next_keep_alive_us_ = pump_.clock().now_us() + keep_alive_us;
    reg_.emplace(pump_, *this);
    return {};
}

// Until this is called there is no line to query, so names are not read and the polarization
// control answers 503. The line is kept by pointer and must outlive this object.
void WebServer::set_line(ControllerLine& line, std::uint8_t address) {
    line_ = &line;
    names_.emplace(line, address, [this](std::vector<std::string> names) {
        if (sky_.set_stored(std::move(names))) http_.broadcast(event("sky", sky_.json().dump()));
    });
}

std::string WebServer::address() const {
    const std::string& h = options_.listen.host;
    const bool v6 = h.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + h + "]" : h) + ":" + std::to_string(http_.port()) + "/";
}

// A line that starts with a colon is a comment in an event stream, which browsers skip. The next
// time counts from now, so a late call does not bring a burst of them.
void WebServer::on_due(std::int64_t now_us) {
    http_.broadcast(": keep-alive\n\n");
    next_keep_alive_us_ = now_us + keep_alive_us;
}

json WebServer::state() const {
    return state_json({dish_, site_, pump_.clock().now_us(), wall_(), options_.control});
}

// Runs after polls and after accepted controls, so it may be called with no new status. The first
// part handles each status once, known by its time; the second sends the state to open streams if
// it differs from the last one sent.
void WebServer::dish_changed() {
    const auto& s = dish_.last_status();
    if (s && dish_.last_good_us() != status_seen_us_) {  // a new status
        status_seen_us_ = dish_.last_good_us();
        const pointing::Direction at =
            site_.direction_at(s->azimuth_count().value_or(0), s->elevation_count().value_or(0));
        trail_.add(wall_(), at.azimuth, at.elevation);
        if (sky_.observe(*s, at)) http_.broadcast(event("sky", sky_.json().dump()));
        // The names once the controller answers, between the polls of a still dish.
        if (names_ && !names_->done_once() && !names_->reading() && !dish_.moving()) names_->read();
    }
    // With no stream open, the state is not even built; a page that connects later gets the
    // current one from handle().
    if (http_.streams() == 0) return;
    json j = state();
    // The age and the time change at every poll: a new state is one that differs otherwise.
    json same = j;
    // Only the copy used for comparison loses these two fields; the event that goes out still
    // carries them.
    same.erase("time");
    same.erase("position_age_seconds");
    std::string key = same.dump();
    if (key == last_state_) return;
    last_state_ = std::move(key);
    http_.broadcast(event("state", j.dump(-1, ' ', false, json::error_handler_t::replace)));
}

// The move counts for the metrics are taken from the log text, so the wording of log lines matters
// to MoveCounts.
void WebServer::log_line(std::string_view line) {
    moves_.log_line(line, pump_.clock().now_us());
    log_lines_.emplace_front(line);
    if (log_lines_.size() > log_lines_kept) log_lines_.pop_back();
    if (http_.streams() > 0) http_.broadcast(event("log", json({{"line", line}}).dump()));
}

// The two callbacks are optional and calling an empty std::function throws, hence the tests.
// Without them, the client list holds just the two HTTP counts and frames_sent stays 0.
std::string WebServer::metrics() const {
    MetricsInputs in{dish_, site_, moves_, pump_.clock().now_us(), {}, 0, 0, {}};
    if (clients_) in.clients = clients_();
    in.clients.emplace_back("http", http_.connections());
    in.clients.emplace_back("events", http_.streams());
    if (frames_sent_) in.frames_sent = frames_sent_();
    const auto& c = http_.counts();
    in.http_requests = c.requests;
    in.http_refused = {{"busy", c.busy},
                       {"too_large", c.too_large},
                       {"too_slow", c.too_slow},
                       {"slow_reader", c.slow_readers},
                       {"host", refused_host_},
                       {"origin", refused_origin_},
                       {"control", refused_control_},
                       {"rate", refused_rate_}};
    return metrics_text(in);
}

HttpReply WebServer::handle(const host::HttpRequest& r) {
    // The host check comes before any path is looked at, so it covers reads as well as controls.
    if (const auto no = guard_.check_host(r)) {
        ++refused_host_;
        return error_reply(no->status, no->reason);
    }
    const bool get = r.method == "GET" || r.method == "HEAD";
    if (r.method == "POST") return control(r);
    if (!get) return error_reply(405, "only GET, HEAD and POST");
    if (r.path == "/" || r.path == "/index.html")
        return {200, "text/html; charset=utf-8", std::string(page_html())};
    if (r.path == "/api/state") return json_reply(200, state());
    if (r.path == "/api/sky") return json_reply(200, sky_.json());
    if (r.path == "/api/trail") return json_reply(200, trail_.points(wall_()));
    if (r.path == "/api/log") return json_reply(200, json(log_lines_));
    if (r.path == "/metrics") return {200, "text/plain; version=0.0.4; charset=utf-8", metrics()};
    if (r.path == "/api/events") {
        // A new stream starts with the whole sky and state, as later events come only on changes.
        // "retry: 3000" asks the browser to wait 3 seconds before it reconnects.
        std::string first =
            "retry: 3000\n\n" + event("sky", sky_.json().dump()) +
            event("state", state().dump(-1, ' ', false, json::error_handler_t::replace));
        return {200, "text/event-stream; charset=utf-8", std::move(first), true};
    }
    return error_reply(404, "no such page");
}

// The order of the checks decides the answer: unknown control, then origin, then permission and
// token, then rate, then body. A request refused by the earlier checks does not use up the
// second's allowance.
HttpReply WebServer::control(const host::HttpRequest& r) {
    static constexpr std::string_view api = "/api/";
    // "/api/move" gives "move"; a path without the prefix gives an empty string, which is not in
    // the list and ends as 404.
    const std::string what = r.path.starts_with(api) ? r.path.substr(api.size()) : "";
    static const std::vector<std::string> known{"move",         "stop",  "jog",
                                                "polarization", "reset", "park"};
    if (std::find(known.begin(), known.end(), what) == known.end())
        return error_reply(404, "no such control");
    if (const auto no = guard_.check_origin(r)) {
        ++refused_origin_;
        return error_reply(no->status, no->reason);
    }
    if (const auto no = RequestGuard::check_control(r, options_.control, options_.token)) {
        ++refused_control_;
        return error_reply(no->status, no->reason);
    }
    // A flood of controls is refused; a Stop never is.
    const std::int64_t second = pump_.clock().now_us() / host::us_per_s;
    // The count starts again with each new whole second of the pump's clock.
    if (second != control_second_) {
        control_second_ = second;
        controls_this_second_ = 0;
    }
    // The test for "stop" comes first, so a Stop is not even counted. Of other controls, ten pass
    // in one second and the eleventh gets 429.
    if (what != "stop" && ++controls_this_second_ > controls_per_second) {
        ++refused_rate_;
        return error_reply(429, "too many controls in a second");
    }
    // With false as the last argument, bad JSON gives a discarded value instead of an exception.
    // The rule holds for each control, so a Stop too needs an object, if only {}.
    const json body = json::parse(r.body, nullptr, false);
    if (body.is_discarded() || !body.is_object())
        return error_reply(400, "the body is not a JSON object");
    // What the dish logs of the command names the page as the one who asked.
    struct PageAsking {
        Dish& dish;
        explicit PageAsking(Dish& d) : dish(d) { dish.set_page_asking(true); }
        // The destructor clears the mark on every way out of act(), early returns and exceptions
        // included; left set, it would name the page for other clients' commands.
        ~PageAsking() { dish.set_page_asking(false); }
        PageAsking(const PageAsking&) = delete;
        PageAsking& operator=(const PageAsking&) = delete;
    } asking(dish_);
    return act(what, body);
}

// Each branch checks its own fields and either returns an error at once or leaves the dish's
// result in code, which the common end turns into a reply. The last else takes whatever is left,
// so a name added to the list in control() needs a branch here.
HttpReply WebServer::act(const std::string& what, const json& body) {
    // The dish logs why it refuses: that line is the answer's reason.
    const std::size_t lines_before = log_lines_.size();
    // The number of lines alone does not show a new one: once 200 are kept, adding one drops the
    // oldest and the size stays the same. So the newest text is compared as well.
    const std::string newest_before = log_lines_.empty() ? "" : log_lines_.front();
    auto reason = [&](int code) {
        auto [status, why] = refusal_of(code);
        if (!log_lines_.empty() &&
            (log_lines_.size() != lines_before || log_lines_.front() != newest_before))
            why = log_lines_.front();
        return error_reply(status, why);
    };
    int code = rprt::ok;
    // Cleared by the controls that do not send the dish somewhere, so that they do not name the
    // page as its mover.
    bool moves = true;
    if (what == "move") {
        std::optional<pointing::Direction> to;
        // The forms are tried in this order: azimuth with elevation wins over a satellite, and
        // that over a longitude. With only one of the two angles given, the later forms are tried.
        if (const auto az = number_of(body, "azimuth"), el = number_of(body, "elevation");
            az && el) {
            to = pointing::Direction{*az, *el};
        } else if (const auto n = body.find("satellite");
                   n != body.end() && n->is_number_integer()) {
            to = sky_.satellite(n->get<int>());
            if (!to) return error_reply(404, "the satellite's place in the sky is not known");
        } else if (const auto lon = body.find("longitude"); lon != body.end()) {
            // Text such as "30W" goes through the parser, a number through number_of(). A value of
            // another type leaves deg empty and is refused with the same words as one out of
            // range, such as 190.
            std::optional<double> deg;
            if (lon->is_string()) deg = pointing::parse_orbital_longitude(lon->get<std::string>());
            if (lon->is_number()) deg = number_of(body, "longitude");
            if (!deg || std::fabs(*deg) > 180.0)
                return error_reply(400, "a longitude is 19.2E, 30W or degrees east to 180");
            to = sky_.geostationary(*deg);
            if (!to) return error_reply(400, "that longitude is below the site's horizon");
        } else {
            return error_reply(400, "a move takes azimuth and elevation, satellite or longitude");
        }
        code = dish_.set_position(to->azimuth, to->elevation);
    } else if (what == "stop") {
        moves = false;
        code = dish_.stop();
    } else if (what == "park") {
        code = dish_.park();
    } else if (what == "reset") {
        moves = false;
        const auto axis = body.find("axis");
        if (axis == body.end() || !axis->is_string() ||
            (*axis != "azimuth" && *axis != "elevation"))
            return error_reply(400, "a reset takes an axis, azimuth or elevation");
        code = dish_.reset(1);  // the daemon resets both drives together
    } else if (what == "jog") {
        const auto axis = body.find("axis");
        const auto dir = body.find("direction");
        if (axis == body.end() || dir == body.end() || !axis->is_string() || !dir->is_string() ||
            (*axis != "azimuth" && *axis != "elevation") || (*dir != "+" && *dir != "-"))
            return error_reply(400,
                               "a jog takes an axis (azimuth, elevation) and direction (+, -)");
        const bool plus = *dir == "+";
        const int d = *axis == "azimuth" ? (plus ? direction::right : direction::left)
                                         : (plus ? direction::up : direction::down);
        code = dish_.move(d, 20, page_client);
    } else {  // polarization: to the other of H and V
        moves = false;
        const auto& s = dish_.last_status();
        if (!line_ || !s) return error_reply(503, "no status from the controller yet");
        // Index 0 or 1 counts as horizontal and sends the polarizer to V; any other index sends it
        // to H.
        const bool horizontal = s->polarization_index() == 0 || s->polarization_index() == 1;
        const protocol::Command c = protocol::polarizer(horizontal ? protocol::PolarizerMove::v
                                                                   : protocol::PolarizerMove::h);
        // This goes straight to the line, not through a dish command, so its result is passed to
        // the dish by hand. The "ok" reply means that the request was queued, not that the
        // polarizer has turned.
        if (!line_->submit({RequestKind::misc, 0, c.code, c.data,
                            [this](const session::Result& r) { dish_.client_result(r); }}))
            return error_reply(503, "the controller line is busy");
        log_.line(std::string("polarization to ") + (horizontal ? "V" : "H") + " (the web page)");
    }
    if (code != rprt::ok) return reason(code);
    if (moves) dish_.set_moved_by("page");
    // Open pages see the effect now instead of at the next poll.
    dish_changed();
    return json_reply(200, {{"ok", true}});
}

}  // namespace rotd::web
