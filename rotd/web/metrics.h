#pragma once
// The daemon's numbers in Prometheus' text format (/metrics): the position, the controller's
// health, the exchanges by outcome, alarms and faults, moves by how they ended and how long
// they took, the clients of each port. Moves are counted from the daemon's own log lines, so
// that what the log says and what the metrics count cannot differ.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pointing/site_model.h"
#include "rotd/dish.h"

namespace rotd::web {

class MoveCounts {
  public:
    // The reasons a move ends, as the label says them.
    static constexpr std::array<const char*, 4> reasons{"arrived", "stopped", "cancelled", "fault"};
    static constexpr std::array<double, 9> buckets{1, 2, 5, 10, 20, 30, 60, 120, 300};

    void log_line(std::string_view line, std::int64_t now_us);

    std::uint64_t started() const { return started_; }
    const std::array<std::uint64_t, 4>& ended() const { return ended_; }
    const std::array<std::uint64_t, 9>& bucket_counts() const { return bucket_counts_; }
    std::uint64_t durations() const { return durations_; }
    double duration_sum_s() const { return duration_sum_s_; }

  private:
    void end(std::size_t reason, std::int64_t now_us);
    bool under_way_ = false;
    std::int64_t began_us_ = 0;
    std::uint64_t started_ = 0;
    std::array<std::uint64_t, 4> ended_{};
    std::array<std::uint64_t, 9> bucket_counts_{};
    std::uint64_t durations_ = 0;
    double duration_sum_s_ = 0.0;
};

struct MetricsInputs {
    const Dish& dish;
    const pointing::SiteModel& site;
    const MoveCounts& moves;
    std::int64_t now_us = 0;
    // Clients connected, by port ("rotator", "frame", "http", "events").
    std::vector<std::pair<std::string, std::size_t>> clients;
    std::uint64_t frames_sent = 0;  // by the daemon and its frame clients
    std::uint64_t http_requests = 0;
    std::vector<std::pair<std::string, std::uint64_t>> http_refused;  // by reason
};

std::string metrics_text(const MetricsInputs& in);

}  // namespace rotd::web
