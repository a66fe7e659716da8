#!/usr/bin/env bash
# An alarm pop-up in ctlpanel: the controller reports Low Battery; the status poll after a
# polarization command shows "ALARM:" and the alarm's text blinking red on light grey, with
# "Press ENTER to Continue" under it; only Enter clears both lines.
# shellcheck source=tests/e2e/lib.sh disable=SC2016 # $VARIABLES in single quotes are typed as such
source "${BASH_SOURCE[0]%/*}/lib.sh" || exit 1
e2e_begin ctlpanel-alarm
# shellcheck source=tests/e2e/panel_lib.sh
source "${BASH_SOURCE[0]%/*}/panel_lib.sh"

sats_file "WEST BIRD, 30000, 20000, H" "EAST BIRD, 36000, 21000, V"
sim_start --sats "$E2E_TMP/sats.txt" --baud 19200 --any-line --rate 20000
station_dir
session_start "$E2E_STATION"
panel_start
expect_blank 15 46 26

sim_command "alarm 33"

# Polar, H: the command, then the status poll that reports the alarm.
press P
expect_dialog "       TOGGLE POLARIZATION" "SELECT POLARIZATION: "
expect_at 6 25 "H"
press Enter
expect_rx_count "$(frame 4 H)" 1

expect_at 15 46 "ALARM: Low Battery "
expect_colours 15 46 "fg=1 bg=7 blink"
expect_colours 15 53 "fg=1 bg=7 blink"
expect_at 16 46 "Press ENTER to Continue"

# Other keys do nothing; Enter clears both lines.
press x Escape Space
sleep 0.3 # what must not happen: give it the time it would take
expect_at 15 46 "ALARM: Low Battery "
expect_at 16 46 "Press ENTER to Continue"
press Enter
expect_blank 15 46 26
expect_blank 16 46 26
expect_colours 15 46 "fg=* bg=7" # blank cells, no longer blinking
expect_dialog_cleared
expect_menu_on Polar

panel_exit
