#!/usr/bin/env bash
# A move aborted by the space bar: the stop frame "XS1000" on the line, "ABORTED     " over the
# satellite mark, the dish stopped short of the satellite, the menu bar back.
# shellcheck source=tests/e2e/lib.sh disable=SC2016 # $VARIABLES in single quotes are typed as such
source "${BASH_SOURCE[0]%/*}/lib.sh" || exit 1
e2e_begin ctlpanel-abort
# shellcheck source=tests/e2e/panel_lib.sh
source "${BASH_SOURCE[0]%/*}/panel_lib.sh"

# 20000 counts at 4000 counts a second: five seconds, time enough to abort.
sats_file "WEST BIRD, 30000, 20000, H" "FAR BIRD, 10000, 25000, H"
sim_start --sats "$E2E_TMP/sats.txt" --baud 19200 --any-line --rate 4000
station_dir
session_start "$E2E_STATION"
panel_start

move_to_second "FAR BIRD"
expect_rx_count "$(frame 2 "HFAR BIRD  ")" 1
expect_at 6 10 "Press SPACE BAR to ABORT"
expect_at 10 30 "Auto Move   "

press Space
stop=$(frame 3 XS1000)
[[ $stop == "02 31 33 58 53 31 30 30 30 03 "* ]] || fail "the stop frame is built wrong: $stop"
expect_rx_count "$stop" 1
expect_at 9 30 "ABORTED     "
expect_menu_on Move
expect_dialog_cleared

# The dish stopped where it was: the azimuth shown is short of the satellite's.
az=$(cells 10 19 5)
if ! [[ $az =~ ^[0-9]{5}$ ]] || ((10#$az <= 10000)); then fail "the azimuth shows \"$az\""; fi
sim_command status
if grep -q "Auto move" "$E2E_TMP/sim.out"; then fail "the controller still moves: $(<"$E2E_TMP/sim.out")"; fi

panel_exit
