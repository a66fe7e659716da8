#pragma once
// A rotator that answers from what its user sets, and records what it was asked: for the
// rotator protocol's tests and its fuzzer.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "rotd/rotator.h"

namespace rotd::testing {

class FakeRotator final : public Rotator {
  public:
    Position pos{rprt::ok, 180.0, 45.0};
    int result = rprt::ok;     // of every command that acts, unless `results` has some
    std::vector<int> results;  // the results of the commands that act, in turn, round again
    Limits lim{90.0, 270.0, 5.0, 85.0};
    std::string status_words;
    std::vector<std::string> calls;
    std::vector<std::pair<double, double>> targets;  // each set_position's, as asked
    std::vector<ClientId> move_from;                 // the client of each move

    Position position() const override { return pos; }
    int set_position(double az, double el) override {
        targets.emplace_back(az, el);
        return act("set " + std::to_string(az) + " " + std::to_string(el));
    }
    int stop() override { return act("stop"); }
    int park() override { return act("park"); }
    int move(int direction, int speed, ClientId from) override {
        move_from.push_back(from);
        return act("move " + std::to_string(direction) + " " + std::to_string(speed));
    }
    void client_gone(ClientId who) override { calls.push_back("gone " + std::to_string(who)); }
    int reset(int what) override { return act("reset " + std::to_string(what)); }
    std::string info() const override { return "MX8100 test dish"; }
    std::string status() const override { return status_words; }
    Limits limits() const override { return lim; }

  private:
    int act(std::string what) {
        calls.push_back(std::move(what));
        if (results.empty()) return result;
        return results[acted_++ % results.size()];
    }
    std::size_t acted_ = 0;
};

}  // namespace rotd::testing
