#pragma once
// The texts of the status characters of a status reply, written once: as the control panel
// shows them on its main screen, and as one word for the logs and the simulator's console.
// Four tables are indexed by the character's code (status_codes.h), the polarization letters
// by a number taken from the polarization character. Each screen text is padded to its field,
// so that a new one covers the old; a code inside a table that has no text gives the empty
// text, which leaves the field as it was.
#include <optional>
#include <span>
#include <string_view>

namespace protocol {

class StatusTable {
  public:
    constexpr StatusTable(int first, std::span<const std::string_view> texts)
        : first_(first), texts_(texts) {}

    // The text at index i, or nothing when i lies outside the table.
    std::optional<std::string_view> at(int i) const {
        if (i < first_ || i >= first_ + static_cast<int>(texts_.size())) return std::nullopt;
        return texts_[static_cast<std::size_t>(i - first_)];
    }
    int first() const { return first_; }
    int last() const { return first_ + static_cast<int>(texts_.size()) - 1; }

  private:
    int first_;
    std::span<const std::string_view> texts_;
};

extern const StatusTable az_status_text;      // codes 32 to 47
extern const StatusTable el_status_text;      // codes 32 to 47
extern const StatusTable pol_motion_text;     // codes 32 to 35
extern const StatusTable system_status_text;  // codes 32 to 47
extern const StatusTable pol_state_text;      // 0 to 5

// A screen text without the spaces that pad it; empty for a code without a text, the space
// and a code outside the table.
std::string_view status_word(const StatusTable& table, int code);
// The name of a drive fault (40 to 47) in the logs: the words of the screen, the three
// overcurrent codes as one "Overcurrent"; nothing for a code without a text.
std::optional<std::string_view> drive_fault_name(int code);

}  // namespace protocol
