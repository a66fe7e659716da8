#pragma once
// The link settings as texts, as the configuration file holds them, read as the serial layer
// knows them: ports 1 and 2, and the data rates it can run.
#include <optional>
#include <string_view>

namespace session {

// "1" or "2", with spaces around it allowed.
std::optional<int> port_number(std::string_view port);
// One of 75, 110, 150, 300, 600, 1200, 1800, 2400, 4800 and 9600, spaces around it allowed.
std::optional<int> known_rate(std::string_view text);

}  // namespace session
