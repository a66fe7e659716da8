/*
 * Feeds the keyboard from two queues: on_due() pushes every timed key whose moment has come, while
 * on_idle() pushes one untimed key per call, so that the program can act on it before the next.
 */
#include "host/testing/scripted_keys.h"

#include <algorithm>

namespace host::testing {

ScriptedKeys& ScriptedKeys::press(const Key& k) {
    idle_.push_back(k);
    return *this;
}

ScriptedKeys& ScriptedKeys::type(std::string_view text) {
    for (char c : text) {
        if (c == '\r' || c == '\n')
            idle_.push_back(keys::enter);
        else
            idle_.push_back(key_for_char(static_cast<std::uint8_t>(c)));
    }
    return *this;
}

ScriptedKeys& ScriptedKeys::press_at(std::int64_t at_us, const Key& k) {
    // upper_bound puts the key after those already set for the same moment, so equal times keep
    // the order of the calls.
    auto pos = std::upper_bound(timed_.begin(), timed_.end(), at_us,
                                [](std::int64_t t, const Timed& e) { return t < e.at_us; });
    timed_.insert(pos, Timed{at_us, k});
    return *this;
}

std::optional<std::int64_t> ScriptedKeys::due_us() const {
    if (timed_.empty()) return std::nullopt;
    return timed_.front().at_us;
}

void ScriptedKeys::on_due(std::int64_t now_us) {
    while (!timed_.empty() && timed_.front().at_us <= now_us) {
        keyboard_.push(timed_.front().key);
        timed_.pop_front();
    }
}

bool ScriptedKeys::on_idle() {
    if (idle_.empty()) return false;
    keyboard_.push(idle_.front());
    idle_.pop_front();
    return true;
}

}  // namespace host::testing
