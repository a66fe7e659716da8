#pragma once
// A pseudo-terminal standing in for the operator's terminal: 80 x 25, xterm-256color, a UTF-8
// locale, the presenter of the programs (host::Terminal) open on its slave side. What reaches
// the terminal is read on the master side, either counted present by present or, as a
// terminal emulator would, read and thrown away by a thread of its own.
#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "host/serial/pty.h"
#include "host/term/terminal.h"

namespace bench {

class PtyTerminal {
  public:
    enum class Reading { per_present, in_background };

    // Throws std::runtime_error when the pseudo-terminal or the presenter cannot be opened.
    PtyTerminal(host::EventPump& pump, host::Keyboard& keyboard, host::SignalWatch& signals,
                Reading reading);
    ~PtyTerminal();
    PtyTerminal(const PtyTerminal&) = delete;
    PtyTerminal& operator=(const PtyTerminal&) = delete;

    host::Terminal& terminal() { return *terminal_; }

    // Reading::per_present: presents the screen and returns what reached the terminal for it.
    std::string present(const host::CellScreen& screen);
    // Reading::in_background: the bytes read so far.
    std::size_t bytes_read() const { return background_bytes_; }

  private:
    std::string read_until_marker();
    void drain();

    host::PseudoTerminal pty_;
    int slave_ = -1;
    std::unique_ptr<host::Terminal> terminal_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> background_bytes_{0};
    std::thread drain_;
};

// The bytes of a code point in UTF-8.
std::size_t utf8_length(char32_t c);

}  // namespace bench
