#pragma once
// Park on idle: the rotator clients are served through this, which notes when the last of
// them sent anything; once none has for the time set, the dish is parked at the site file's
// park position, as a station controller parks it when the tracker has gone. Never while
// the operator has the dish (a frame client's command for the axes, and the quiet time after
// it): that counts as use, and the idle time starts again when it ends. Nor while a move is
// under way: then it waits and looks again. After a park it waits for the next command from
// a client, or the operator, before it counts again.
#include <cstdint>
#include <optional>
#include <string>

#include "host/core/clock.h"
#include "rotd/dish.h"
#include "rotd/event_log.h"
#include "rotd/rotator.h"

namespace rotd {

class IdlePark final : public Rotator {
  public:
    IdlePark(Dish& dish, const host::Clock& clock, const EventLog& log, std::int64_t idle_us);

    // After every wake-up of the pump: parks when it is time.
    void service();
    std::optional<std::int64_t> next_wake_us() const;

    Position position() const override {
        seen();
        return dish_.position();
    }
    int set_position(double azimuth, double elevation) override {
        seen();
        return dish_.set_position(azimuth, elevation);
    }
    int stop() override {
        seen();
        return dish_.stop();
    }
    int park() override {
        seen();
        return dish_.park();
    }
    int move(int direction, int speed, ClientId from) override {
        seen();
        return dish_.move(direction, speed, from);
    }
    int reset(int what) override {
        seen();
        return dish_.reset(what);
    }
    std::string info() const override {
        seen();
        return dish_.info();
    }
    std::string status() const override {
        seen();
        return dish_.status();
    }
    Limits limits() const override {
        seen();
        return dish_.limits();
    }
    // A client gone: the idle time counts from here.
    void client_gone(ClientId who) override {
        seen();
        dish_.client_gone(who);
    }

  private:
    // Every call is a client's command (the table calls one per command).
    void seen() const {
        last_us_ = clock_.now_us();
        parked_ = false;
    }
    std::string idle_text() const;

    Dish& dish_;
    const host::Clock& clock_;
    const EventLog& log_;
    std::int64_t idle_us_;
    mutable std::int64_t last_us_;
    mutable bool parked_ = false;  // parked (or tried) since the last command
    std::int64_t next_look_us_ = 0;
    bool waiting_logged_ = false;
};

}  // namespace rotd
