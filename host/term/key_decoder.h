#pragma once
// Turns the bytes a terminal sends for key presses into PC keys: arrows, PgUp/PgDn, Del, the
// function keys, Enter, Esc (alone, told apart from a sequence by a short wait), Tab,
// Backspace, Ctrl+Space, Alt+key and UTF-8 characters that code page 437 has. An arrow or
// editing key with Ctrl or Alt held becomes the PC's own extended key for it (Ctrl+Up is scan
// code 141, not Up); with Shift it keeps its scan code and carries the modifier.
//
// What the terminal sends that is not a key press is consumed whole and gives no key: mouse
// reports (X10 "ESC [ M" and three bytes, SGR and other CSI forms), and string reports such as
// a window title (OSC "ESC ] ... BEL" or "... ESC \"), a device control reply (DCS "ESC P ...
// ESC \") and the other string controls (APC, PM, SOS). Nothing of them is kept, and each is
// bounded: it ends at its terminator, after max_report bytes, or when the terminal pauses for
// the Esc wait in the middle of it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/term/key.h"

namespace host {

class KeyDecoder {
  public:
    // How long a lone Esc waits for the rest of a sequence.
    static constexpr std::int64_t esc_wait_us = 25'000;
    // The longest string report taken as one; what follows it is read as keys again.
    static constexpr int max_report = 4096;

    // Feeds one byte received at now_us; decoded keys are appended to out.
    void feed(std::uint8_t byte, std::int64_t now_us, std::vector<Key>& out);
    // When a lone Esc is pending, the moment it counts as a key of its own.
    std::optional<std::int64_t> due_us() const;
    // Releases a pending Esc (or a cut-off sequence) whose time has come.
    void expire(std::int64_t now_us, std::vector<Key>& out);

  private:
    enum class State { ground, esc, csi, ss3, utf8, mouse, report, report_esc };
    void finish_csi(std::vector<Key>& out);
    void finish_ss3(std::uint8_t final_byte, std::vector<Key>& out);
    void ground_byte(std::uint8_t byte, std::uint8_t mods, std::vector<Key>& out);
    void report_byte(std::uint8_t byte, std::int64_t now_us, std::vector<Key>& out);

    State state_ = State::ground;
    std::int64_t esc_at_us_ = 0;     // when the pending sequence began (a report: its last byte)
    std::uint8_t report_start_ = 0;  // the byte after Esc that began a string report
    int report_left_ = 0;            // bytes still taken: the mouse report's, or a string's
    std::string seq_;                // parameter bytes of a CSI sequence
    bool linux_fkey_ = false;
    std::uint32_t utf8_code_ = 0;
    int utf8_left_ = 0;
};

}  // namespace host
