#pragma once
// A pump for tests on real descriptors (sockets) with the time on a FakeClock. It services
// the descriptors that are ready and, when none is, jumps the clock to the next due time or
// the caller's deadline: a connection that never comes is given up after its time-out at
// once. Until hold_time_until()'s condition holds, it waits for the descriptors in real time
// instead (10 s at most), so that what the test needs to have happened first (a connection
// accepted, say) is not overtaken by the jump.
#include <functional>
#include <optional>

#include "host/core/clock.h"
#include "host/core/event_pump.h"

namespace host::testing {

class SteppingPump final : public EventPump {
  public:
    explicit SteppingPump(FakeClock& clock) : EventPump(clock), fake_(clock) {}

    void hold_time_until(std::function<bool()> ready) { hold_ = std::move(ready); }

    void poll_now() override {
        poll_descriptors(0);
        service_due();
    }
    void wait(std::optional<std::int64_t> deadline_us) override;

  private:
    FakeClock& fake_;
    std::function<bool()> hold_;
};

}  // namespace host::testing
