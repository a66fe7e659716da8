#!/usr/bin/env bash
# The panel's jog box: two slow jogs east (the right arrow), the position after each as the
# status poll shows it, then Escape back to the menu bar.
# shellcheck source=tests/traces/scenarios/panel_common.sh
source "${BASH_SOURCE[0]%/*}/panel_common.sh" || exit 1
trace_panel_start --rate 2000

# _jogs N: the simulator has received N jog frames and answered the poll after the last.
_jogs() {
    (($(rx_frames | grep -c '^02 31 33 ' || true) >= $1)) &&
        [[ $(rx_frames | tail -n 1) == "$(frame 1 '')" ]]
}
press J
expect_dialog "          JOG ANTENNA" "      Press ESC to Return"
mark jog-box
press Right
wait_until "the first jog and its poll" _jogs 1
mark first-jog
press Right
wait_until "the second jog and its poll" _jogs 2
mark second-jog
press Escape
expect_menu_on Jog
mark back
panel_exit
trace_end
