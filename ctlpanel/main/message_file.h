#pragma once
// "Message.txt": up to five lines of text for the panel's bottom window (station name,
// reminders, whom to call), read item by item as the configuration is.
#include <array>
#include <string>
#include <string_view>

namespace panel {

inline constexpr int message_count = 5;
// The message window's interior from column 4 to its right frame at column 76.
inline constexpr int message_columns = 72;

// messages[1] to messages[5]; entries past the items in the text are empty.
using Messages = std::array<std::string, message_count + 1>;

// The items of a message file's text, one per line (a comma splits a line into two items, a
// line in double quotes keeps its commas). An item written in UTF-8 is turned into the
// screen's characters; a character the screen does not have shows as "?".
Messages parse_messages(std::string_view text);

// A text in UTF-8 (with at least one character beyond ASCII, and nothing that is not UTF-8)
// as code page 437 bytes; any other text as it is, its bytes taken as code page 437 already.
std::string screen_text(std::string_view text);

}  // namespace panel
