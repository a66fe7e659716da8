#pragma once
// The one place where a program waits. Every input (terminal keys, serial bytes, signals, a
// test script) is a Source; waiting means blocking until a source is ready, a source's due
// time comes, or the caller's deadline passes. Nothing spins.
//
// Two kinds of source: one that tells the pump when what it waits for changes (its
// descriptor, the events, its due time: tells_changes()) stays registered with the system
// (epoll) between waits, and its due time sits in an ordered set, so a wake costs in
// proportion to what is ready, not to how many such sources there are: the connections of
// a server, which come by the hundred, are of this kind, and so are the programs' own (the
// terminal, the signals, the serial ports, the listeners, the HTTP server). Any other source
// is looked at again before each wait: the scripted sources of the tests, and one whose
// descriptor the system will not keep (a regular file).
//
// add() asks a source that tells its changes for its descriptor and due time at once: a
// source that registers itself does so after the members those read.
#include <poll.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "host/core/clock.h"

namespace host {

class EventPump;

class Source {
  public:
    Source() = default;
    // A source that goes before its registration leaves the pump first, so that nothing is
    // served, or looked up, through it afterwards.
    virtual ~Source();
    // A copy is not registered anywhere.
    Source(const Source&) {}
    Source& operator=(const Source&) { return *this; }

    // A descriptor to wait on for input, or -1.
    virtual int poll_fd() const { return -1; }
    // What to wait for on it, as poll() takes it: input, and room for output when the source
    // has some waiting.
    virtual short poll_events() const { return POLLIN; }
    // The descriptor is readable, or reports an error or hang-up (revents as poll() gives it).
    virtual void on_ready(short /*revents*/) {}
    // A moment at which the source wants service (a pending Esc, a scripted event), if any.
    virtual std::optional<std::int64_t> due_us() const { return std::nullopt; }
    virtual void on_due(std::int64_t /*now_us*/) {}
    // Test sources only: the program waits with no deadline and nothing else can happen.
    // Return true when this produced input.
    virtual bool on_idle() { return false; }
    // True when the source calls interest_changed() whenever its descriptor (opened, closed),
    // its events or its due time change other than in its own on_ready() or on_due(), after
    // which the pump looks again by itself.
    virtual bool tells_changes() const { return false; }

  protected:
    // Tells the pump it is registered with (if any) to look at the source again.
    void interest_changed();

  private:
    friend class EventPump;
    EventPump* pump_ = nullptr;
};

// Thrown by the test pump when the program waits for input that can never come.
class Stalled : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class EventPump {
  public:
    explicit EventPump(Clock& clock);
    virtual ~EventPump();
    EventPump(const EventPump&) = delete;
    EventPump& operator=(const EventPump&) = delete;

    Clock& clock() const { return clock_; }

    void add(Source& s);
    void remove(Source& s);
    // Looks again at what a source that tells its changes waits for.
    void changed(Source& s);

    // Called each time before the pump blocks: the place where the screen is presented.
    void set_before_wait(std::function<void()> f) { before_wait_ = std::move(f); }

    // Services what is ready now; never blocks.
    virtual void poll_now() = 0;
    // Blocks until at least one source was serviced or the deadline (if any) has passed.
    virtual void wait(std::optional<std::int64_t> deadline_us) = 0;

    // Waits until done() holds or the deadline passes; returns done().
    template <class Done>
    bool wait_until(Done done, std::optional<std::int64_t> deadline_us) {
        poll_now();
        for (;;) {
            if (done()) return true;
            if (deadline_us && clock_.now_us() >= *deadline_us) return false;
            wait(deadline_us);
        }
    }
    // The process has just been continued after a stop (Ctrl-Z, fg): what came meanwhile is
    // read before any deadline that passed during the stop is judged, so that a reply that
    // waited in the system's buffer counts as come in time.
    void resumed() { resumed_ = true; }

    // Goes on servicing sources until the moment has come.
    void sleep_until(std::int64_t deadline_us) {
        wait_until([] { return false; }, deadline_us);
    }
    void sleep_ms(std::int64_t ms) { sleep_until(clock_.now_us() + ms * us_per_ms); }

  protected:
    void before_wait() {
        if (before_wait_) before_wait_();
    }
    // The earliest due time of any source, if one has one.
    std::optional<std::int64_t> earliest_due() const;
    // Calls on_due of every source whose due time has come.
    bool service_due();
    // Waits up to timeout_us (< 0: without limit) for a descriptor and services those that
    // are ready; returns whether any was.
    bool poll_descriptors(std::int64_t timeout_us);
    // Every source, in the order they were added.
    const std::vector<Source*>& sources() const { return sources_; }
    bool take_resumed() { return std::exchange(resumed_, false); }

  private:
    struct Kept;  // the sources that tell their changes
    bool is_looked_at(const Source* s) const;

    Clock& clock_;
    std::vector<Source*> sources_;
    // The sources looked at before each wait (those that do not tell their changes, and any
    // whose descriptor the system would not keep).
    std::vector<Source*> looked_at_;
    std::unique_ptr<Kept> kept_;
    std::vector<pollfd> fds_;  // kept between waits: no allocation per wait
    std::vector<Source*> owners_;
    std::function<void()> before_wait_;
    bool resumed_ = false;
};

// Registers a source with a pump for the lifetime of this object.
class SourceRegistration {
  public:
    SourceRegistration(EventPump& pump, Source& source) : pump_(&pump), source_(&source) {
        pump.add(source);
    }
    ~SourceRegistration() {
        if (pump_) pump_->remove(*source_);
    }
    SourceRegistration(const SourceRegistration&) = delete;
    SourceRegistration& operator=(const SourceRegistration&) = delete;

  private:
    EventPump* pump_;
    Source* source_;
};

// The pump of the real programs: ppoll() on the sources' descriptors.
class PollPump final : public EventPump {
  public:
    using EventPump::EventPump;
    void poll_now() override { run(0); }
    void wait(std::optional<std::int64_t> deadline_us) override;

  private:
    // timeout_us < 0 waits without limit.
    void run(std::int64_t timeout_us);
};

// The pump of the tests: time is a FakeClock that jumps to the next thing that can happen.
class FakePump final : public EventPump {
  public:
    explicit FakePump(FakeClock& clock) : EventPump(clock), fake_(clock) {}
    void poll_now() override { service_due(); }
    void wait(std::optional<std::int64_t> deadline_us) override;

  private:
    FakeClock& fake_;
};

}  // namespace host
