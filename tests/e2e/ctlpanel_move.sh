#!/usr/bin/env bash
# A watched move with ctlpanel: Move, a satellite picked from the list, the polarization
# chosen, the Auto frame on the line, "Press SPACE BAR to ABORT" while the dish moves, and at
# the end the dialog lines cleared and the satellite shown "ON SATELLITE".
# shellcheck source=tests/e2e/lib.sh disable=SC2016 # $VARIABLES in single quotes are typed as such
source "${BASH_SOURCE[0]%/*}/lib.sh" || exit 1
e2e_begin ctlpanel-move
# shellcheck source=tests/e2e/panel_lib.sh
source "${BASH_SOURCE[0]%/*}/panel_lib.sh"

# 6000 counts at 4000 counts a second: the move takes a second and a half.
sats_file "WEST BIRD, 30000, 20000, H" "EAST BIRD, 36000, 21000, V" "FAR BIRD, 10000, 25000, H"
sim_start --sats "$E2E_TMP/sats.txt" --baud 19200 --any-line --rate 4000
station_dir
session_start "$E2E_STATION"
panel_start
expect_at 9 19 "WEST BIRD  ON SATELLITE"

press M
expect_dialog "        AUTO MOVE         " "Use UP/DOWN Arrow Keys to Select"
expect_at 4 65 "EAST BIRD"
press Down
expect_at 4 63 "►"
press Enter

# The polarization, starting at H; Up steps to V.
expect_dialog "            MOVE TO: EAST BIRD" "SELECT POLARIZATION: H"
press Up
expect_at 6 25 "V"
press Enter

# The Auto frame: the letter and the name padded to ten characters.
auto=$(frame 2 "VEAST BIRD ")
expect_rx_count "$auto" 1

# The watch: the abort prompt on the second dialog line while both axes show "Auto Move".
expect_at 6 10 "Press SPACE BAR to ABORT"
expect_at 11 30 "Auto Move   "
expect_at 9 30 "            " # between satellites: no mark

# The end: the dialog lines cleared, the dish on the satellite.
expect_dialog_cleared
expect_at 9 19 "EAST BIRD  ON SATELLITE"
expect_at 10 19 "36000"
expect_at 11 19 "21000"
expect_at 10 30 "            "
expect_at 11 30 "            "
expect_menu_on Move
expect_none_sent "02 31 33 58" "a stop frame"

panel_exit
