#pragma once
// What the daemon serves to its network clients: the dish as a rotator in degrees, with
// Hamlib's result codes. The command table (rotator_commands.h) calls these methods. The
// daemon's dish (poller and mover on the controller session) is one; the tests and the fuzzer
// share a fake (tests/support/fake_rotator.h).
#include <cstdint>
#include <string>

namespace rotd {

// Result codes as Hamlib's clients read them after "RPRT ".
namespace rprt {
inline constexpr int ok = 0;
inline constexpr int invalid = -1;          // a bad argument, out of limits, a line too long
inline constexpr int not_implemented = -4;  // a command this daemon does not have
inline constexpr int timeout = -5;          // the controller has not answered
inline constexpr int io_error = -6;         // the controller is off line, the port has failed
inline constexpr int rejected = -9;         // the controller refused (NAK), or read-only
inline constexpr int not_available = -11;   // no park position
inline constexpr int busy = -14;            // the line's queue is full: nothing was queued
}  // namespace rprt

// Move directions of the M command.
namespace direction {
inline constexpr int up = 2;
inline constexpr int down = 4;
inline constexpr int left = 8;    // counter-clockwise, the compass azimuth falls
inline constexpr int right = 16;  // clockwise
}  // namespace direction

// The limits reported to clients, compass azimuth and elevation in degrees.
struct Limits {
    double min_az = 0.0, max_az = 360.0;
    double min_el = 0.0, max_el = 90.0;
};

// Which network client a command comes from: each connection has its own, never used again.
using ClientId = std::uint64_t;
inline constexpr ClientId no_client = 0;

struct Position {
    int code = rprt::ok;  // not ok: no position to give
    double azimuth = 0.0;
    double elevation = 0.0;
};

class Rotator {
  public:
    virtual ~Rotator() = default;
    // From what the poller knows, at once.
    virtual Position position() const = 0;
    // Each returns a result code at once; what it starts goes on afterwards.
    virtual int set_position(double azimuth, double elevation) = 0;
    virtual int stop() = 0;
    virtual int park() = 0;
    // A move by hand lasts while its client renews it and stays connected (client_gone).
    virtual int move(int direction, int speed, ClientId from) = 0;
    virtual int reset(int what) = 0;
    // One line of text, no line end.
    virtual std::string info() const = 0;
    // Status words, each followed by a space ("MOVING MOVING_AZ "), or the empty text.
    virtual std::string status() const = 0;
    virtual Limits limits() const = 0;
    // The client has gone: a hand move of its own ends.
    virtual void client_gone(ClientId) {}
};

}  // namespace rotd
