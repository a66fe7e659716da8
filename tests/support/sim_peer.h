#pragma once
// The simulator's controller model as the peer of an in-memory serial port, so that a program
// under test talks to a moving, fault-injectable controller on the fake clock.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "host/testing/memory_serial_port.h"
#include "sim/controller.h"

namespace sim::testing {

class SimPeer final : public host::testing::LinePeer {
  public:
    explicit SimPeer(ModelConfig config = {}) : model_(std::move(config)) {}

    // For faults and checks: model().set_line_mode(...), model().az() and so on.
    ControllerModel& model() { return model_; }

    void receive(std::span<const std::uint8_t> bytes, std::int64_t now_us) override {
        model_.feed(bytes, now_us);
    }
    std::optional<std::int64_t> next_byte_due() const override { return model_.next_output_due(); }
    std::vector<std::uint8_t> take_bytes(std::int64_t now_us) override {
        return model_.take_output(now_us);
    }

  private:
    ControllerModel model_;
};

}  // namespace sim::testing
