#pragma once
// The daemon's dish on the fake clock: the controller line and the poller over a session whose
// port is an in-memory line to the simulator's controller model (or a wrapper of it that
// records when each frame came, or swaps the jog letters as another controller might).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/core/clock.h"
#include "host/core/event_pump.h"
#include "host/testing/memory_serial_port.h"
#include "pointing/site_model.h"
#include "protocol/frames.h"
#include "rotd/controller_line.h"
#include "rotd/dish.h"
#include "rotd/event_log.h"
#include "session/session.h"
#include "support/sim_peer.h"

namespace rotd::testing {

// The calibration that fits the simulator's stored satellites (a dish near 50 N, 9 E).
inline pointing::SiteValues sim_site() {
    pointing::SiteValues v;
    v.latitude = 50.00;
    v.longitude = 9.00;
    v.sightings[0] = {19.2, 30052, 15854};  // ASTRA 1
    v.sightings[1] = {-15.0, 43500, 9045};  // TELSTAR 11
    return v;
}

inline pointing::SiteModel build_site(const pointing::SiteValues& v) {
    auto m = pointing::SiteModel::build(v);
    if (!m) throw std::runtime_error(m.reason());
    return *m;
}

// The model's line, with the moment and the bytes of every frame the daemon wrote; with
// swap_jogs, east and west (and up and down) trade places, as on a controller wired the other
// way round; with alter, replies are changed on their way, as a bad line or adapter would.
class RecordingPeer final : public host::testing::LinePeer {
  public:
    explicit RecordingPeer(sim::ModelConfig c) : peer_(std::move(c)) {}
    sim::ControllerModel& model() { return peer_.model(); }

    struct Write {
        std::int64_t at_us;
        std::string frame;
    };
    std::vector<Write> writes;
    bool swap_jogs = false;
    // May change the data of each jog frame ("WF1200") before the controller reads it.
    std::function<void(std::string&)> rewrite_jog;
    // Sees, and may change, every batch of reply bytes before the daemon reads it.
    std::function<void(std::vector<std::uint8_t>&, std::int64_t now_us)> alter;

    void receive(std::span<const std::uint8_t> bytes, std::int64_t now_us) override {
        std::string frame(bytes.begin(), bytes.end());
        writes.push_back({now_us, frame});
        if ((swap_jogs || rewrite_jog) && frame.size() == 11 && frame[2] == protocol::cmd_jog) {
            const std::string from = "EWDU", to = "WEUD";
            const auto at = from.find(frame[3]);
            if (swap_jogs && at != std::string::npos) frame[3] = to[at];
            if (rewrite_jog) {
                std::string data = frame.substr(3, 6);
                rewrite_jog(data);
                frame.replace(3, 6, data);
            }
            const auto rebuilt = protocol::build_frame(static_cast<std::uint8_t>(frame[1]),
                                                       frame[2], frame.substr(3, 6));
            frame.assign(rebuilt.begin(), rebuilt.end());
        }
        const std::vector<std::uint8_t> b(frame.begin(), frame.end());
        peer_.receive(b, now_us);
    }
    std::optional<std::int64_t> next_byte_due() const override { return peer_.next_byte_due(); }
    std::vector<std::uint8_t> take_bytes(std::int64_t now_us) override {
        std::vector<std::uint8_t> bytes = peer_.take_bytes(now_us);
        if (alter) alter(bytes, now_us);
        return bytes;
    }

    // The frames of one command code (the code is the third byte), with their data.
    std::vector<std::string> data_of(char code) const {
        std::vector<std::string> out;
        for (const Write& w : writes)
            if (w.frame.size() >= 5 && w.frame[2] == code)
                out.push_back(w.frame.substr(3, w.frame.size() - 5));
        return out;
    }

  private:
    sim::testing::SimPeer peer_;
};

inline sim::ModelConfig fast_sim() {
    sim::ModelConfig c;
    c.baud = 9600;
    c.rate = 5000;  // counts a second, fast jogs; slow ones a tenth of it
    return c;
}

class DishTest : public ::testing::Test {
  protected:
    explicit DishTest(pointing::SiteValues values = sim_site(), sim::ModelConfig c = fast_sim())
        : peer(std::move(c)), site(build_site(values)) {
        opener.connect(&peer);
        EXPECT_FALSE(session.open("1", "9600"));
    }

    // Runs the daemon's loop until done() or the time is up (fake time); returns done().
    bool run_until(const std::function<bool()>& done, double seconds) {
        const std::int64_t end = clock.now_us() + static_cast<std::int64_t>(seconds * 1e6);
        for (int guard = 0; guard < 1'000'000; ++guard) {
            line.service();
            dish.service();
            if (done()) return true;
            if (clock.now_us() >= end) return false;
            std::optional<std::int64_t> wake = line.next_wake_us();
            if (const auto d = dish.next_wake_us(); d && (!wake || *d < *wake)) wake = d;
            pump.wait(std::min(wake.value_or(end), end));
        }
        ADD_FAILURE() << "the loop did not settle";
        return false;
    }
    void run_for(double seconds) {
        run_until([] { return false; }, seconds);
    }
    bool logged(const std::string& part) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    sim::ControllerModel& model() { return peer.model(); }
    // Where the simulated dish points, as the site's lines say.
    pointing::Direction dish_points() { return site.direction_at(model().az(), model().el()); }

    host::FakeClock clock;
    host::FakePump pump{clock};
    RecordingPeer peer;
    host::testing::FakeSerialOpener opener{clock};
    session::Session session{clock, pump, opener, session::Trace(clock, "")};
    ControllerLine line{session, clock, 49};
    pointing::SiteModel site;
    std::vector<std::string> lines;
    EventLog log{[this](std::string_view l) { lines.emplace_back(l); }};
    Dish dish{line, site, clock, log, default_poll_ms, "MX8100 test"};
};

inline double azimuth_apart(double a, double b) {
    const double d = std::fabs(a - b);
    return std::min(d, 360.0 - d);
}

}  // namespace rotd::testing
