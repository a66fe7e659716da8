#pragma once
// The names of the satellites the controller stores, read as the control panel reads them:
// Query_Name 1 tells how many there are, then one Query_Name each. Each query waits its turn
// on the controller line among the daemon's own requests; one read at a time.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rotd/controller_line.h"

namespace rotd::web {

inline constexpr unsigned most_stored_names = 40;

class StoredNames {
  public:
    using Done = std::function<void(std::vector<std::string> names)>;
    StoredNames(ControllerLine& line, std::uint8_t address, Done done)
        : line_(line), address_(address), done_(std::move(done)) {}

    // Starts a read unless one is under way; false when the line's queue is full.
    bool read();
    bool reading() const { return reading_; }
    // A whole read has ended with every name.
    bool done_once() const { return done_once_; }

  private:
    bool ask(unsigned index);
    void on_reply(unsigned index, const session::Result& r);

    ControllerLine& line_;
    std::uint8_t address_;
    Done done_;
    bool reading_ = false;
    bool done_once_ = false;
    unsigned count_ = 0;
    std::vector<std::string> names_;
};

}  // namespace rotd::web
