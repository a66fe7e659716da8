#pragma once
// The lines mx8ksim serves: a pseudo-terminal of its own, an existing serial device, or a
// raw TCP port. Each one hands the bytes it receives to a callback and takes reply bytes to
// send; all of its waiting is done by the event pump.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "host/core/event_pump.h"
#include "host/core/result.h"
#include "host/core/unique_fd.h"
#include "host/net/tcp_listener.h"

namespace sim {

class Line {
  public:
    using Receiver = std::function<void(std::span<const std::uint8_t>)>;
    virtual ~Line() = default;

    // Sends bytes; what the line cannot take now is lost, as on a wire with nobody reading.
    virtual void write(std::span<const std::uint8_t> bytes) = 0;
    // Drops the client connected now, as a network port's server that closes the connection,
    // or pulls the pseudo-terminal out as a USB adapter is pulled, to be plugged back in
    // back_after_us later (a network port takes the next client at once); false on a line that
    // cannot (a device) or has nobody to drop.
    virtual bool hang_up(std::int64_t back_after_us) {
        (void)back_after_us;
        return false;
    }
    // What the first line of standard output names: the device path or the address.
    virtual std::string name() const = 0;
    // Set when the line has failed for good (a device that hung up).
    const std::optional<std::string>& failure() const { return failure_; }
    // Called when a new client takes over the line, and when a client goes (TCP).
    void on_connect(std::function<void()> f) { on_connect_ = std::move(f); }
    void on_disconnect(std::function<void()> f) { on_disconnect_ = std::move(f); }
    // Called when the device a program opens goes away (nothing) or comes back under a new
    // name (a pulled pseudo-terminal).
    void on_device(std::function<void(const std::optional<std::string>&)> f) {
        on_device_ = std::move(f);
    }

  protected:
    std::optional<std::string> failure_;
    std::function<void()> on_connect_;
    std::function<void()> on_disconnect_;
    std::function<void(const std::optional<std::string>&)> on_device_;
};

// Each opener registers its sources with the pump; on failure, why.
// The pseudo-terminal keeps the data rate the program on its other side sets, though not the
// rest of the line format: with `rate` given, what comes at another rate is not understood,
// as on a real line (it is dropped, and the reason printed on standard error once for each
// rate the other side changes to).
host::Result<std::unique_ptr<Line>> open_pty_line(host::EventPump& pump, Line::Receiver rx,
                                                  std::optional<int> rate);
host::Result<std::unique_ptr<Line>> open_device_line(host::EventPump& pump, Line::Receiver rx,
                                                     const std::string& device, int baud);
// The TCP line listens on `where`; what a client does not read waits for it, up to a bound
// past which it is cut off.
host::Result<std::unique_ptr<Line>> open_tcp_line(host::EventPump& pump, Line::Receiver rx,
                                                  const host::HostPort& where);

// A symbolic link to the pseudo-terminal for the simulator's lifetime. Beside it, PATH.lock
// holds the simulator's process number, locked (flock) while it runs: a link whose lock
// nobody holds is stale, left by a simulator that was killed, and is replaced; a link a
// running simulator serves is left to it.
class DeviceLink {
  public:
    enum class Outcome { made, refused, failed };
    // Makes path a link to target, replacing a stale link; refuses a link in use and any
    // other kind of file. Outcome tells a refusal from a failure, which end the simulator with
    // different statuses.
    static host::Result<std::unique_ptr<DeviceLink>> make(const std::string& path,
                                                          const std::string& target,
                                                          Outcome& outcome);
    // Points the link at another target, or removes it (nothing) while there is none, as the
    // name of an adapter goes while it is pulled out; else why it cannot.
    host::Result<void> point_to(const std::optional<std::string>& target);
    // Removes the link, unless another program has put something else there meanwhile, and
    // the lock.
    ~DeviceLink();
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

  private:
    DeviceLink(std::string path, std::string target, host::UniqueFd lock)
        : path_(std::move(path)), target_(std::move(target)), lock_(std::move(lock)) {}
    std::string path_, target_;
    host::UniqueFd lock_;  // let go after the destructor has removed the lock file
};

}  // namespace sim
