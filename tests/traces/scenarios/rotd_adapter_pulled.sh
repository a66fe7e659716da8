#!/usr/bin/env bash
# The rotator daemon's serial adapter is pulled out while it polls, and plugged back in a few
# seconds later (the simulator's pseudo-terminal goes, with its link, and comes back under
# another name). The daemon says why in its log, tries the port again and again; once the last
# position is too old to trust, the state (s) says NO_POSITION. With the adapter back it opens
# the device anew: the rotator answers (p) the position again, and the state is idle.
# shellcheck source=tests/e2e/lib.sh
source "${BASH_SOURCE[0]%/*}/../../e2e/lib.sh" || exit 1
e2e_begin "trace-$TRACE_NAME"
# shellcheck source=tests/traces/lib.sh
source "${BASH_SOURCE[0]%/*}/../lib.sh"
# shellcheck source=tests/e2e/panel_lib.sh
source "${BASH_SOURCE[0]%/*}/../../e2e/panel_lib.sh"
# shellcheck source=tests/remote/rotd_lib.sh
source "${BASH_SOURCE[0]%/*}/../../remote/rotd_lib.sh"

trace_rotd_start

# Replayed, the simulator pulls it where the recording says: each step waits for the link to
# go, or to come back, as when it was recorded.
fault "hangup 6000"
_pulled() { [[ ! -e $E2E_LINK ]]; }
wait_until "the adapter to be pulled out" _pulled
_port_error() { sed -n 's/^.*mx8krotd: controller: \(serial error .*\)$/\1/p' "$E2E_TMP/rotd.log" | head -n 1; }
_port_failed() { [[ -n $(_port_error) ]]; }
wait_until "the daemon to see the port fail" _port_failed
# The device's path is the scenario's own: what the daemon says of it, without it.
_port_error_said() { _port_error | sed "s|$E2E_LINK|LINK|g"; }
mark_answer why _port_error_said
_no_position() { [[ $(rotator_ask s) == *NO_POSITION* ]]; }
wait_until "the daemon to stop trusting the position" _no_position
mark_answer out rotator_ask s

_back() { [[ -e $E2E_LINK ]]; }
E2E_WAIT=20 wait_until "the adapter to be back" _back
E2E_WAIT=10 wait_until "the daemon's position again" _rotd_has_position
mark_answer back rotctl_p
mark_answer state rotator_ask s
trace_end
