#pragma once
// A pseudo-terminal pair: the master side stays with its owner (the simulator, a test peer),
// the slave side is a device path a program opens as its serial port.
#include <optional>
#include <string>

#include "host/core/result.h"

namespace host {

class PseudoTerminal {
  public:
    // Opens a new pair, or says why it cannot.
    static Result<PseudoTerminal> open();
    ~PseudoTerminal();
    PseudoTerminal(PseudoTerminal&& other) noexcept;
    PseudoTerminal& operator=(PseudoTerminal&& other) noexcept;
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int master_fd() const { return master_; }
    const std::string& slave_path() const { return slave_path_; }

    // Keeps a descriptor of the slave open in this process so that the master does not see a
    // hang-up each time the program on the slave side closes it.
    Result<void> hold_slave_open();

  private:
    PseudoTerminal(int master, std::string path) : master_(master), slave_path_(std::move(path)) {}
    void close_all();

    int master_ = -1;
    int held_slave_ = -1;
    std::string slave_path_;
};

// The data rate a terminal descriptor is set to (its output rate), in bit/s, when it is one
// of termios' rates. On a pseudo-terminal's master, that is what the program on the slave
// side set.
std::optional<int> terminal_rate(int fd);

}  // namespace host
