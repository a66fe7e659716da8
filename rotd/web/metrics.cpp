/*
 * Renders one Prometheus scrape as text and keeps the move statistics that go into it. MoveCounts
 * is a two-state machine driven by log lines: a start line opens a move, a later line closes it
 * under one of four reasons, and the time between them feeds the histogram. metrics_text reads
 * those counters together with the dish's last status and the caller's totals, and passes them
 * through a Writer that collects the reply in one string. It changes none of its inputs, so a
 * scrape resets no counter.
 */
#include "rotd/web/metrics.h"

#include <charconv>

#include "protocol/status_codes.h"

namespace rotd::web {
namespace {

// to_chars without a precision gives the shortest text that reads back as the same double and
// ignores the locale, so 0.5 is "0.5" even where the decimal sign is a comma. The "NaN" is for a
// conversion that does not fit the buffer.
std::string number(double v) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::string("NaN");
}

// The text format wants a family's HELP and TYPE lines once, ahead of its samples, and the samples
// of one family together. Writer does not check this: call family() first, then sample() for each
// label set.
class Writer {
  public:
    void family(std::string_view name, std::string_view type, std::string_view help) {
        out_.append("# HELP ").append(name).append(" ").append(help).append("\n");
        out_.append("# TYPE ").append(name).append(" ").append(type).append("\n");
    }
    // The labels go between the braces as given, with no escaping, so the caller supplies finished
    // text such as axis="azimuth".
    void sample(std::string_view name, double v, std::string_view labels = {}) {
        out_.append(name);
        if (!labels.empty()) out_.append("{").append(labels).append("}");
        out_.append(" ").append(number(v)).append("\n");
    }
    // Moves the text out, so this is the last call on a Writer.
    std::string take() { return std::move(out_); }

  private:
    std::string out_;
};

}  // namespace

// The log wording is an interface here: rewording one of these messages where it is logged
// silently stops its counter. A start line that says " refused" falls through, matches none of the
// endings and so changes nothing, even during a move.
void MoveCounts::log_line(std::string_view line, std::int64_t now_us) {
    if (line.starts_with("move to azimuth") && line.find(" refused") == std::string_view::npos) {
        // A new target during a move continues the same move. Targets logged at 0 s and 10 s with
        // an arrival at 25 s count as one start and one duration of 25 s. Thus started_ is ahead
        // of the sum of ended_ by one during a move and equal to it otherwise.
        if (!under_way_) {
            ++started_;
            under_way_ = true;
            began_us_ = now_us;
        }
        return;
    }
    // An ending counts only once and only after a start: a "stop" logged while no move is open
    // would otherwise add a duration measured from an old began_us_.
    if (!under_way_) return;
    if (line.starts_with("move done:"))
        end(0, now_us);
    else if (line == "stop" || line.starts_with("stop;") || line.starts_with("stopped the dish"))
        end(1, now_us);
    else if (line.starts_with("move cancelled:") || line.starts_with("reset of both drives"))
        end(2, now_us);
    else if (line.starts_with("move ended:"))
        end(3, now_us);
}

// `reason` indexes both ended_ and `reasons`, so the numbers log_line passes must keep to the
// order of that array: 0 arrived, 1 stopped, 2 cancelled, 3 fault.
void MoveCounts::end(std::size_t reason, std::int64_t now_us) {
    under_way_ = false;
    ++ended_[reason];
    const double s = static_cast<double>(now_us - began_us_) / static_cast<double>(host::us_per_s);
    // Histogram buckets are cumulative, so there is no break at the first match. A move of 7.5 s
    // raises the seven buckets from 10 to 300 and leaves 1, 2 and 5 alone; one of 400 s raises
    // none and shows only in durations_.
    for (std::size_t i = 0; i < buckets.size(); ++i)
        if (s <= buckets[i]) ++bucket_counts_[i];
    ++durations_;
    duration_sum_s_ += s;
}

std::string metrics_text(const MetricsInputs& in) {
    Writer w;
    const Dish& d = in.dish;
    const auto& s = d.last_status();
    // An old status does not count as up, whatever answering() says; the test of `s` comes first
    // because there may be no status yet.
    const bool fresh = s && in.now_us - d.last_good_us() <= position_fresh_us;

    w.family("mx8k_controller_up", "gauge",
             "1 while the controller answers with checked status replies");
    w.sample("mx8k_controller_up", fresh && d.answering() ? 1 : 0);
    // Before the first status these families are left out altogether, since a zero would read as a
    // real position. Once there is one they stay, even when it is stale, and the growing age tells
    // how far to believe them.
    if (s) {
        const unsigned az = s->azimuth_count().value_or(0), el = s->elevation_count().value_or(0);
        w.family("mx8k_azimuth_degrees", "gauge",
                 "Compass azimuth of the dish, from the last status");
        w.sample("mx8k_azimuth_degrees", in.site.azimuth_at(az));
        w.family("mx8k_elevation_degrees", "gauge", "Elevation of the dish, from the last status");
        w.sample("mx8k_elevation_degrees", in.site.elevation_at(el));
        w.family("mx8k_azimuth_counts", "gauge", "Azimuth count of the last status");
        w.sample("mx8k_azimuth_counts", az);
        w.family("mx8k_elevation_counts", "gauge", "Elevation count of the last status");
        w.sample("mx8k_elevation_counts", el);
        w.family("mx8k_position_age_seconds", "gauge", "Time since the last checked status");
        w.sample("mx8k_position_age_seconds",
                 static_cast<double>(in.now_us - d.last_good_us()) / host::us_per_s);
        w.family("mx8k_system_alarm", "gauge", "1 while the controller reports a system alarm");
        w.sample("mx8k_system_alarm", protocol::system_alarm(s->system_status) ? 1 : 0);
        w.family("mx8k_drive_fault", "gauge", "1 while the axis's drive reports a fault");
        w.sample("mx8k_drive_fault", protocol::axis_fault(s->az_status) ? 1 : 0,
                 "axis=\"azimuth\"");
        w.sample("mx8k_drive_fault", protocol::axis_fault(s->el_status) ? 1 : 0,
                 "axis=\"elevation\"");
    }
    w.family("mx8k_moving", "gauge", "1 while a move of the daemon's is under way");
    w.sample("mx8k_moving", d.moving() ? 1 : 0);
    w.family("mx8k_exchanges_total", "counter", "Exchanges with the controller by outcome");
    for (std::size_t i = 0; i < Dish::outcome_names.size(); ++i)
        w.sample("mx8k_exchanges_total", static_cast<double>(d.exchange_counts()[i]),
                 std::string("outcome=\"") + Dish::outcome_names[i] + "\"");
    w.family("mx8k_frames_sent_total", "counter",
             "Frames sent on the controller line, the frame clients' with the daemon's");
    w.sample("mx8k_frames_sent_total", static_cast<double>(in.frames_sent));
    w.family("mx8k_moves_started_total", "counter", "Moves to a target started");
    w.sample("mx8k_moves_started_total", static_cast<double>(in.moves.started()));
    w.family("mx8k_moves_ended_total", "counter", "Moves to a target ended, by how");
    for (std::size_t i = 0; i < MoveCounts::reasons.size(); ++i)
        w.sample("mx8k_moves_ended_total", static_cast<double>(in.moves.ended()[i]),
                 std::string("reason=\"") + MoveCounts::reasons[i] + "\"");
    w.family("mx8k_move_duration_seconds", "histogram", "How long the moves took");
    for (std::size_t i = 0; i < MoveCounts::buckets.size(); ++i)
        w.sample("mx8k_move_duration_seconds_bucket",
                 static_cast<double>(in.moves.bucket_counts()[i]),
                 "le=\"" + number(MoveCounts::buckets[i]) + "\"");
    // The +Inf bucket has to equal the count, so both come from durations_; this is also where
    // moves longer than the last bound appear.
    w.sample("mx8k_move_duration_seconds_bucket", static_cast<double>(in.moves.durations()),
             "le=\"+Inf\"");
    w.sample("mx8k_move_duration_seconds_sum", in.moves.duration_sum_s());
    w.sample("mx8k_move_duration_seconds_count", static_cast<double>(in.moves.durations()));
    w.family("mx8k_clients", "gauge", "Clients connected, by port");
    for (const auto& [port, n] : in.clients)
        w.sample("mx8k_clients", static_cast<double>(n), "port=\"" + port + "\"");
    w.family("mx8k_http_requests_total", "counter", "HTTP requests received");
    w.sample("mx8k_http_requests_total", static_cast<double>(in.http_requests));
    w.family("mx8k_http_refused_total", "counter", "HTTP requests or clients refused, by reason");
    for (const auto& [reason, n] : in.http_refused)
        w.sample("mx8k_http_refused_total", static_cast<double>(n), "reason=\"" + reason + "\"");
    return w.take();
}

}  // namespace rotd::web
