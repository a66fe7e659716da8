#include "rotd/idle_park.h"

namespace rotd {
namespace {

// While something holds the park back, how often it looks again.
constexpr std::int64_t look_again_us = host::us_per_s;

}  // namespace

IdlePark::IdlePark(Dish& dish, const host::Clock& clock, const EventLog& log, std::int64_t idle_us)
    : dish_(dish), clock_(clock), log_(log), idle_us_(idle_us), last_us_(clock.now_us()) {}

std::string IdlePark::idle_text() const {
    const std::int64_t minutes = idle_us_ / (60 * host::us_per_s);
    return "no rotator client has sent a command for " + std::to_string(minutes) +
           (minutes == 1 ? " minute" : " minutes");
}

std::optional<std::int64_t> IdlePark::next_wake_us() const {
    if (parked_) return std::nullopt;
    return std::max(last_us_ + idle_us_, next_look_us_);
}

void IdlePark::service() {
    const std::int64_t now = clock_.now_us();
    // The operator at the frame port uses the dish too: the idle time counts from the end of
    // the operator's hold, and a dish the operator moved after a park is parked again later.
    if (dish_.operator_holds()) {
        last_us_ = now;
        parked_ = false;
    }
    if (parked_ || now < last_us_ + idle_us_ || now < next_look_us_) return;
    std::string held;
    if (dish_.moving())
        held = "a move is under way";
    else if (dish_.position_now().code != rprt::ok)
        held = "the dish's position is not known";
    if (!held.empty()) {
        if (!waiting_logged_) log_.line(idle_text() + ", but " + held + ": the park waits");
        waiting_logged_ = true;
        next_look_us_ = now + look_again_us;
        return;
    }
    waiting_logged_ = false;
    parked_ = true;
    log_.line(idle_text() + ": parking");
    if (const int code = dish_.park(); code != rprt::ok)
        log_.line("the park on idle failed: RPRT " + std::to_string(code));
}

}  // namespace rotd
