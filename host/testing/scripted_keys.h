#pragma once
// Keys a test types. A key without a time is typed when the program waits for input with
// nothing else to come (it "waits for the operator"); a key with a time is typed when the
// fake clock reaches that moment, whatever the program is doing then.
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

#include "host/core/event_pump.h"
#include "host/term/key.h"
#include "host/term/keyboard.h"

namespace host::testing {

class ScriptedKeys final : public Source {
  public:
    explicit ScriptedKeys(Keyboard& keyboard) : keyboard_(keyboard) {}

    // Typed when the program waits with nothing else to come.
    ScriptedKeys& press(const Key& k);
    ScriptedKeys& type(std::string_view text);  // each character as an ordinary key
    // Typed at an absolute time of the fake clock.
    ScriptedKeys& press_at(std::int64_t at_us, const Key& k);

    std::size_t pending() const { return idle_.size() + timed_.size(); }

    std::optional<std::int64_t> due_us() const override;
    void on_due(std::int64_t now_us) override;
    bool on_idle() override;

  private:
    struct Timed {
        std::int64_t at_us;
        Key key;
    };
    Keyboard& keyboard_;
    std::deque<Key> idle_;
    std::deque<Timed> timed_;  // kept in time order
};

}  // namespace host::testing
