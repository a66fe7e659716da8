#pragma once
// The link settings file, mx8kcfg.tab, read as the control panel reads it: one line of five
// values separated by commas, each text in double quotes (or not, in a file typed by hand):
// the configured flag, the port, the data rate, the device address and the jog duration.
//   -1,"1","2400","50","0500"
// The control panel keeps its settings in it; the network daemon takes the port, the rate and
// the address from the same file.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace session {

inline constexpr std::string_view link_config_name = "mx8kcfg.tab";
inline constexpr std::size_t link_config_values = 5;

// The values in the file's order, as texts: the flag up to the first comma, space or line end,
// the others as text items (session/item_reader.h). Fewer than five when the text holds fewer.
std::vector<std::string> read_link_values(std::string_view text);

// The device address the values name, 49 to 111; nothing when it is no such number.
std::optional<unsigned> device_address(std::string_view text);

}  // namespace session
