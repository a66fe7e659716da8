/*
 * Looks up the texts for status characters and turns them into words for the logs. Each table
 * pairs an array with the code of its first entry, so a text's place is its code less that number.
 * status_word strips the padding, and drive_fault_name builds on it.
 */
#include "protocol/status_texts.h"

#include "protocol/status_codes.h"

#include <array>

namespace protocol {
namespace {

// Codes 32 ("space") to 47 ("/").
constexpr std::array<std::string_view, 16> az_texts = {
    "            ",  // 32
    "",              // 33
    "East Limit  ",  // 34
    "West Limit  ",  // 35
    "Move East   ",  // 36
    "Move West   ",  // 37
    "",              // 38
    "Auto Move   ",  // 39
    "RunAway     ",  // 40
    "Jammed      ",  // 41
    "Limit       ",  // 42
    "",              // 43
    "",              // 44
    "Overcurrent1",  // 45
    "OverCurrent2",  // 46
    "OverCurrent3",  // 47
};

// Differs from the azimuth texts only at codes 34 to 37. The fault texts must stay the same in
// both, since drive_fault_name is given no axis and reads the azimuth table.
constexpr std::array<std::string_view, 16> el_texts = {
    "            ",  // 32
    "",              // 33
    "Down Limit  ",  // 34
    "Up Limit    ",  // 35
    "Move Down   ",  // 36
    "Move Up     ",  // 37
    "",              // 38
    "Auto Move   ",  // 39
    "RunAway     ",  // 40
    "Jammed      ",  // 41
    "Limit       ",  // 42
    "",              // 43
    "",              // 44
    "Overcurrent1",  // 45
    "OverCurrent2",  // 46
    "OverCurrent3",  // 47
};

constexpr std::array<std::string_view, 4> pol_motion_texts = {
    "        ",  // 32
    "CW JOG  ",  // 33
    "CCW JOG ",  // 34
    "TOGGLE  ",  // 35
};

constexpr std::array<std::string_view, 16> system_texts = {
    "            ",     // 32
    "Low Battery ",     // 33
    "Azimuth Drive  ",  // 34
    "Elevation Drive",  // 35
    "Azim Count  ",     // 36
    "Elev Count  ",     // 37
    "Azim Limit  ",     // 38
    "Elev Limit  ",     // 39
    "Az/El Flag  ",     // 40
    "Azim Slow   ",     // 41
    "Elev Slow   ",     // 42
    "Comm Port   ",     // 43
    "",                 // 44
    "",                 // 45
    "",                 // 46
    "",                 // 47
};

constexpr std::array<std::string_view, 6> pol_state_texts = {"H", "h", "V", "v", " ", ""};

}  // namespace

// constinit has the tables built at compile time, so static initializers in other files can
// already use them.
constinit const StatusTable az_status_text{32, az_texts};
constinit const StatusTable el_status_text{32, el_texts};
constinit const StatusTable pol_motion_text{32, pol_motion_texts};
constinit const StatusTable system_status_text{32, system_texts};
constinit const StatusTable pol_state_text{0, pol_state_texts};

std::string_view status_word(const StatusTable& table, int code) {
    std::string_view text = table.at(code).value_or("");
    // In "East Limit  " the last non-space stands at 9, so 10 characters are kept, the inner space
    // among them.
    const std::size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

std::optional<std::string_view> drive_fault_name(int code) {
    if (code < status::first_fault || code > status::last_fault) return std::nullopt;
    // The screen texts of 46 and 47 have a capital C, so all three codes take the text of 45, cut
    // from 12 characters to 11.
    if (code >= status::overcurrent_1) {
        const std::string_view first = status_word(az_status_text, status::overcurrent_1);
        return first.substr(0, first.size() - 1);  // "Overcurrent1" less its number
    }
    const std::string_view word = status_word(az_status_text, code);
    // Codes 43 and 44 pass the range check but have no text.
    if (word.empty()) return std::nullopt;
    return word;
}

}  // namespace protocol
