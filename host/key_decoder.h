#pragma once
// Turns the bytes a terminal sends for key presses into PC keys: arrows, PgUp/PgDn, Del, the
// function keys, Enter, Esc (alone, told apart from a sequence by a short wait), Tab,
// Backspace, Ctrl+Space, Alt+key and UTF-8 characters that code page 437 has.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/key.h"

namespace host {

class KeyDecoder {
  public:
    // How long a lone Esc waits for the rest of a sequence.
    static constexpr std::int64_t esc_wait_us = 25'000;

    // Feeds one byte received at now_us; decoded keys are appended to out.
    void feed(std::uint8_t byte, std::int64_t now_us, std::vector<Key>& out);
    // When a lone Esc is pending, the moment it counts as a key of its own.
    std::optional<std::int64_t> due_us() const;
    // Releases a pending Esc (or a cut-off sequence) whose time has come.
    void expire(std::int64_t now_us, std::vector<Key>& out);

  private:
    enum class State { ground, esc, csi, ss3, utf8 };
    void finish_csi(std::vector<Key>& out);
    void finish_ss3(std::uint8_t final_byte, std::vector<Key>& out);
    void ground_byte(std::uint8_t byte, std::uint8_t mods, std::vector<Key>& out);

    State state_ = State::ground;
    std::int64_t esc_at_us_ = 0;
    std::string seq_;  // parameter bytes of a CSI sequence
    bool linux_fkey_ = false;
    std::uint32_t utf8_code_ = 0;
    int utf8_left_ = 0;
};

}  // namespace host
