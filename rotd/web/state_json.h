#pragma once
// What the web page and the API say of the dish, as JSON: its state (/api/state) from the
// poller's last checked status, and the recent trail of positions.
#include <cstdint>
#include <deque>
#include <optional>

#include <nlohmann/json.hpp>

#include "pointing/site_model.h"
#include "rotd/dish.h"

namespace rotd::web {

// The targets of a tracking client (a rotator client's last P) as the page shows it.
struct StateInputs {
    const Dish& dish;
    const pointing::SiteModel& site;
    std::int64_t now_us = 0;  // the daemon's clock
    double unix_s = 0.0;      // the wall clock at now_us
    bool control = false;     // controls are allowed
};

nlohmann::json state_json(const StateInputs& in);

// The positions of the last minutes, one per new position.
class Trail {
  public:
    static constexpr double keep_s = 600.0;
    // Adds the dish's position when it differs from the last one kept.
    void add(double unix_s, double azimuth, double elevation);
    nlohmann::json points(double unix_s) const;

  private:
    struct Point {
        double t, az, el;
    };
    std::deque<Point> points_;
};

}  // namespace rotd::web
