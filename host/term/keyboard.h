#pragma once
// The type-ahead queue. Decoded terminal keys (or a test's keys) are pushed in; the programs
// ask whether a key is waiting, read keys (blocking in the event pump) and flush the queue.
// A trap can take keys away before they reach the queue (the space-bar abort of a move).
#include <cstddef>
#include <deque>
#include <functional>

#include "host/core/event_pump.h"
#include "host/term/key.h"

namespace host {

class Keyboard {
  public:
    static constexpr std::size_t default_capacity = 64;

    explicit Keyboard(EventPump& pump, std::size_t capacity = default_capacity)
        : pump_(pump), capacity_(capacity) {}

    // Input side. A key that finds the queue full is dropped and the overflow handler is told
    // (the bell), as the PC's buffer drops it with a beep; but an Enter is kept beyond the
    // queue's size when the key before it is no Enter, so that a line pasted or typed too
    // far ahead still ends (the queue holds one key more, at most).
    void push(const Key& k);
    void on_overflow(std::function<void()> f) { overflow_ = std::move(f); }

    // The trap sees each pushed key first; returning true takes the key away.
    using Trap = std::function<bool(const Key&)>;
    void set_trap(Trap trap) { trap_ = std::move(trap); }
    void clear_trap() { trap_ = nullptr; }

    // Program side.
    bool key_waiting();  // services input that has arrived; never blocks
    Key read_key();      // blocks until a key is there
    void flush() { queue_.clear(); }
    std::size_t queued() const { return queue_.size(); }

    EventPump& pump() const { return pump_; }

  private:
    EventPump& pump_;
    std::size_t capacity_;
    std::deque<Key> queue_;
    Trap trap_;
    std::function<void()> overflow_;
};

// Arms a key trap for the lifetime of this object.
class KeyTrapGuard {
  public:
    KeyTrapGuard(Keyboard& kb, Keyboard::Trap trap) : kb_(kb) { kb_.set_trap(std::move(trap)); }
    ~KeyTrapGuard() { kb_.clear_trap(); }
    KeyTrapGuard(const KeyTrapGuard&) = delete;
    KeyTrapGuard& operator=(const KeyTrapGuard&) = delete;

  private:
    Keyboard& kb_;
};

}  // namespace host
