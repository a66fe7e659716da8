#!/usr/bin/env bash
# panel_line_fault.sh FAULT: the controller answers the panel's Polar command wrongly (FAULT is
# a fault command of the simulator, its value after ":", as "truncate:37"); the panel shows what
# it makes of it, Enter closes a pop-up, and with the line back to normal the next Polar works.
# shellcheck source=tests/traces/scenarios/panel_common.sh
source "${BASH_SOURCE[0]%/*}/panel_common.sh" || exit 1
fault_command=${1:?a fault command, as nak or truncate:37}
fault_command=${fault_command/:/ }
trace_panel_start "${SIM_OPTIONS[@]}"

fault "$fault_command"
start_polar
# The pop-up, or the menu bar back after the poll when the answer still counted.
_settled() { [[ $(cells 17 46 23) == "Press ENTER to Continue" || $(cells 5 4 29) =~ ^\ *$ ]]; }
wait_until "the panel to settle on the answer" _settled
mark answer
[[ $(cells 17 46 23) == "Press ENTER to Continue" ]] && press Enter
expect_blank 17 46 23
fault normal
polar_works
mark works-again
panel_exit
trace_end
