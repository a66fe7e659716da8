#!/usr/bin/env bash
# shellcheck disable=SC2016 # $VARIABLES in single quotes are typed as such
# panel_network_drop.sh: the panel on a network port (tcp://, the simulator's TCP line); the
# server closes the connection between two commands; the panel shows what it makes of the next
# one, Enter closes a pop-up, and the Polar after it works on a new connection.
# shellcheck source=tests/traces/scenarios/panel_common.sh
source "${BASH_SOURCE[0]%/*}/panel_common.sh" || exit 1
trace_tcp_sim_start --sats "$E2E_TMP/sats.txt"
session_start "$E2E_STATION"
start_program 'MX8K_TRACE=$TRACE_PROGRAM_TRACE MX8K_COM1=tcp://'"$E2E_SIM_ADDRESS"' MX8K_COM2=$E2E_TMP/no-com2 "$CTLPANEL"'
expect_main_screen
polar_works
mark connected

fault hangup
# Replayed, the simulator hangs up where the recording says: the next step waits for the panel
# to have seen it, as when it was recorded.
_disconnected() { grep -q " DISCONNECT " "$TRACE_PROGRAM_TRACE" 2>/dev/null; }
wait_until "the panel to see the connection closed" _disconnected
# The Polar goes nowhere: the panel finds the connection gone when it sends it.
press P
expect_at 6 25 "H"
press Enter
_settled() { [[ $(cells 17 46 23) == "Press ENTER to Continue" || $(cells 5 4 29) =~ ^\ *$ ]]; }
wait_until "the panel to settle on the answer" _settled
mark answer
[[ $(cells 17 46 23) == "Press ENTER to Continue" ]] && press Enter
expect_blank 17 46 23
polar_works
mark works-again
panel_exit
trace_end
