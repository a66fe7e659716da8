#pragma once
// The daemon's web side: the page, the JSON API under it, its live events and the metrics,
// served by host::HttpServer from the daemon's one pump. The page's controls act through the
// dish's own rotator commands (Dish::set_position, stop, move, reset, park), so they obey the
// same limits, tolerance and the operator's hand as a rotator client's P.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/core/event_pump.h"
#include "host/net/http_server.h"
#include "rotd/dish.h"
#include "rotd/event_log.h"
#include "rotd/web/metrics.h"
#include "rotd/web/request_guard.h"
#include "rotd/web/sky.h"
#include "rotd/web/state_json.h"
#include "rotd/web/stored_names.h"

namespace rotd::web {

inline constexpr int default_http_port = 8073;
inline constexpr std::size_t log_lines_kept = 200;
inline constexpr std::int64_t keep_alive_us = 15 * host::us_per_s;
inline constexpr int controls_per_second = 10;  // a Stop is never refused for it

struct WebOptions {
    host::HostPort listen{"127.0.0.1", default_http_port};
    bool control = false;
    std::string token;               // what a control's Authorization must carry
    std::vector<std::string> names;  // more names accepted in Host
    host::HttpLimits limits;
};

class WebServer final : public host::Source {
  public:
    // The wall clock, in seconds since 1970 (the tests set their own).
    using WallClock = std::function<double()>;
    // Counts of clients connected, by port, for the metrics.
    using ClientCounts = std::function<std::vector<std::pair<std::string, std::size_t>>()>;

    WebServer(host::EventPump& pump, Dish& dish, const pointing::SiteModel& site, Sky& sky,
              const EventLog& log, WebOptions options);
    ~WebServer() override;
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    host::Result<void> listen();
    int port() const { return http_.port(); }
    // "http://127.0.0.1:8073/"
    std::string address() const;
    void set_wall_clock(WallClock c) { wall_ = std::move(c); }
    void set_client_counts(ClientCounts c) { clients_ = std::move(c); }
    void set_frames_sent(std::function<std::uint64_t()> f) { frames_sent_ = std::move(f); }
    const host::HttpServer& http() const { return http_; }
    // The controller line, for the stored satellites' names and the polarizer.
    void set_line(ControllerLine& line, std::uint8_t address);

    std::optional<std::int64_t> due_us() const override { return next_keep_alive_us_; }
    void on_due(std::int64_t now_us) override;
    bool tells_changes() const override { return true; }  // the keep-alive moves in on_due()

  private:
    host::HttpReply handle(const host::HttpRequest& r);
    host::HttpReply control(const host::HttpRequest& r);
    host::HttpReply act(const std::string& what, const nlohmann::json& body);
    void dish_changed();
    void log_line(std::string_view line);
    nlohmann::json state() const;
    std::string metrics() const;

    host::EventPump& pump_;
    Dish& dish_;
    const pointing::SiteModel& site_;
    Sky& sky_;
    const EventLog& log_;
    WebOptions options_;
    RequestGuard guard_;
    host::HttpServer http_;
    std::optional<host::SourceRegistration> reg_;
    WallClock wall_;
    ClientCounts clients_;
    std::function<std::uint64_t()> frames_sent_;
    ControllerLine* line_ = nullptr;
    std::optional<StoredNames> names_;
    Trail trail_;
    MoveCounts moves_;
    std::deque<std::string> log_lines_;  // newest first
    std::int64_t status_seen_us_ = -1;   // the dish's status last taken into trail and sky
    std::string last_state_;             // the last state sent on the events
    std::int64_t next_keep_alive_us_ = 0;
    std::int64_t control_second_ = -1;
    int controls_this_second_ = 0;
    std::uint64_t refused_host_ = 0, refused_origin_ = 0, refused_control_ = 0, refused_rate_ = 0;
};

}  // namespace rotd::web
