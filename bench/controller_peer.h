#pragma once
// The controller's end of the line, in a thread of its own on the master side of a
// pseudo-terminal whose slave the program opens as its serial port. It reads each frame the
// program writes and answers it, a set time after the frame came in, with the bytes the
// benchmark chooses; every frame and reply is time-stamped on the steady clock, the clock the
// program's pump runs on, so that the two sides' moments can be compared.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/serial/pty.h"

namespace bench {

using Bytes = std::vector<std::uint8_t>;

struct Exchange {
    Bytes frame;
    std::int64_t frame_seen_us = 0;   // the frame's first byte was read
    std::int64_t reply_start_us = 0;  // just before the reply was written
    std::int64_t reply_done_us = 0;   // the write of the reply's last byte had returned
};

class ControllerPeer {
  public:
    // The reply to a frame; empty for none. Called on the peer's thread.
    using Answer = std::function<Bytes(const Bytes& frame)>;

    // Throws std::runtime_error when no pseudo-terminal can be opened.
    ControllerPeer(Answer answer, std::int64_t reply_delay_us);
    ~ControllerPeer();
    ControllerPeer(const ControllerPeer&) = delete;
    ControllerPeer& operator=(const ControllerPeer&) = delete;

    // The device the program opens.
    const std::string& device() const { return pty_.slave_path(); }

    // Waits (up to 10 s) until n exchanges have been answered; returns them all.
    std::vector<Exchange> wait_for(std::size_t n);
    // Waits (up to 10 s) until n frames have come in, answered or not; returns the moments
    // their first bytes were read.
    std::vector<std::int64_t> wait_for_frames(std::size_t n);
    std::size_t answered();
    void clear();

  private:
    void run();
    void take(const std::uint8_t* p, std::size_t n, std::int64_t now_us);

    Answer answer_;
    std::int64_t delay_us_;
    host::PseudoTerminal pty_;
    int stop_[2] = {-1, -1};
    Bytes pending_;
    std::int64_t pending_since_us_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Exchange> done_;
    std::vector<std::int64_t> seen_;
    std::thread thread_;
};

// A status reply of the controller at address "1" to a command with this code: the dish on
// GALAXY 3 at these counts, with this elevation status character (a space: standing still;
// "'": on an automatic move).
Bytes status_reply(char code, std::string_view azimuth, std::string_view elevation, char el_status);
// A name reply of the controller at address "1".
Bytes name_reply(std::string_view index, std::string_view count, std::string_view name);

}  // namespace bench
