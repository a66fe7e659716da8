#pragma once
// The data rates termios has, between a rate in bit/s and termios' speed code: shared by the
// serial device and the pseudo-terminal.
#include <termios.h>

#include <optional>

namespace host {

std::optional<speed_t> speed_for(int baud);
std::optional<int> baud_of(speed_t speed);

}  // namespace host
