#!/usr/bin/env bash
# The simulator killed in the middle of a watched move: its pseudo-terminal hangs up under the
# panel, which says "ERROR:Serial I/O Error" and brings the menu back. The simulator started
# again at the same path while the pop-up waits: Enter, and the recovery opens the port anew;
# the next command works without a restart of the panel.
# shellcheck source=tests/e2e/lib.sh
source "${BASH_SOURCE[0]%/*}/../e2e/lib.sh" || exit 1
e2e_begin faults-sim-killed
# shellcheck source=tests/e2e/panel_lib.sh
source "${BASH_SOURCE[0]%/*}/../e2e/panel_lib.sh"
# shellcheck source=tests/faults/faults_lib.sh
source "${BASH_SOURCE[0]%/*}/faults_lib.sh"

# 6000 counts at 2000 counts a second: a move of three seconds.
sats_file "WEST BIRD, 30000, 20000, H" "EAST BIRD, 36000, 21000, V"
sim_start --sats "$E2E_TMP/sats.txt" --baud 19200 --any-line --rate 2000
station_dir
session_start "$E2E_STATION"
panel_start

move_to_second "EAST BIRD"
expect_rx_count "$(frame 2 "HEAST BIRD ")" 1
expect_at 6 10 "Press SPACE BAR to ABORT"
expect_at 10 30 "Auto Move   "

sim_kill
[[ -L $E2E_LINK && ! -e $E2E_LINK ]] || fail "the killed simulator's link should be left pointing nowhere"
expect_popup "Serial I/O Error"
sim_start --sats "$E2E_TMP/sats.txt" "${SIM_OPTIONS[@]}"
close_popup Move
polar_works

# And a move, to the end.
move_to_second "EAST BIRD"
expect_rx_count "$(frame 2 "HEAST BIRD ")" 2
expect_at 9 19 "EAST BIRD  ON SATELLITE"
expect_dialog_cleared
expect_menu_on Move

panel_exit
faults_end
