#pragma once
// mx8krotd's moves and idle line at the controller's own line speed (2400 bit/s), on mx8ksim at
// a drive rate of its own: set_pos of 0.2, 1, 5 and 90 degrees of azimuth, from the command
// to the moment "s" no longer says MOVING, against the distance over the drive's rate; and the
// share of the line the daemon's polls take while nobody asks for the position.
#include <string>

namespace bench {

// Prints RESULT lines named move<rate>_<what>; `rotd` is the daemon to run.
void move_runs(int rate, const std::string& rotd, bool idle_share);

}  // namespace bench
