#!/usr/bin/env bash
# ctlpanel over rfc2217:// through Debian's ser2net in front of mx8ksim's pseudo-terminal. The
# server's side is set to 4800 bit/s and the controller runs at the panel's 2400: over RFC
# 2217 the panel sets the line itself, so it starts ON LINE with the names and watches a move
# to its end. ser2net killed: the next command brings the numbered error; ser2net started
# again: after Enter the next command works, without a restart of the panel. Then the same
# server's raw TCP port, whose line stays at 4800: the controller does not understand, the
# panel says "MX8K Comm Failure" and the simulator says why.
# shellcheck source=tests/e2e/lib.sh
source "${BASH_SOURCE[0]%/*}/../e2e/lib.sh" || exit 1
e2e_begin remote-ctlpanel
# shellcheck source=tests/e2e/panel_lib.sh
source "${BASH_SOURCE[0]%/*}/../e2e/panel_lib.sh"
# shellcheck source=tests/faults/faults_lib.sh
source "${BASH_SOURCE[0]%/*}/../faults/faults_lib.sh"
# shellcheck source=tests/remote/remote_lib.sh
source "${BASH_SOURCE[0]%/*}/remote_lib.sh"

# 6000 counts at 4000 counts a second: the move takes a second and a half.
sats_file "WEST BIRD, 30000, 20000, H" "EAST BIRD, 36000, 21000, V" "FAR BIRD, 10000, 25000, H"
sim_start --sats "$E2E_TMP/sats.txt" --baud 2400 --rate 4000
ser2net_start "connection: &panel
  accepter: telnet(rfc2217),tcp,127.0.0.1,@PORT1@
  connector: serialdev,$E2E_LINK,4800e71,local
connection: &raw
  accepter: tcp,127.0.0.1,@PORT2@
  connector: serialdev,$E2E_LINK,4800e71,local"
rfc2217="rfc2217://127.0.0.1:${SER2NET_PORT[1]}"
raw="tcp://127.0.0.1:${SER2NET_PORT[2]}"

station_dir
session_start "$E2E_STATION"
start_program "MX8K_TRACE=\$E2E_TMP/trace MX8K_COM1=$rfc2217 \"\$CTLPANEL\""
expect_main_screen
expect_at 9 19 "WEST BIRD  ON SATELLITE"
grep -q " TELNET< FF FA 2C 65 00 00 09 60 FF F0$" "$E2E_TMP/trace" ||
    fail "the trace has no answer of 2400 bit/s from ser2net: $(cat "$E2E_TMP/trace")"

# The names, and a move watched to its end.
press M
expect_at 3 65 "WEST BIRD"
expect_at 4 65 "EAST BIRD"
expect_at 5 65 "FAR BIRD"
press Down
expect_at 4 63 "►"
press Enter
expect_dialog "            MOVE TO: EAST BIRD" "SELECT POLARIZATION: H"
press Enter
expect_rx_count "$(frame 2 "HEAST BIRD ")" 1
expect_at 6 10 "Press SPACE BAR to ABORT"
expect_dialog_cleared
expect_at 9 19 "EAST BIRD  ON SATELLITE"
expect_menu_on Move

# ser2net killed: the connection drops under the panel; the next command finds it gone.
ser2net_kill
press P
expect_at 6 25 "H"
press Enter
expect_popup "Serial I/O Error"
popup_holds
ser2net_restart
close_popup Polar
polar_works
grep -q " DISCONNECT $rfc2217 hung up: the server closed the connection$" "$E2E_TMP/trace" ||
    fail "the trace has no disconnect: $(cat "$E2E_TMP/trace")"
panel_exit

# The raw port: the line stays at ser2net's 4800 bit/s, which the controller does not read.
run_line 'clear'
start_program "MX8K_COM1=$raw \"\$CTLPANEL\""
expect_popup "MX8K Comm Failure"
expect_sim_error "frames sent at 4800 bit/s are not understood: the controller's line runs at 2400 bit/s"
# The names are not read, and the first status poll fails the same way; then the menu.
press Enter
expect_blank 17 46 23
E2E_WAIT=8 expect_popup "MX8K Comm Failure"
press Enter
expect_menu_on Move
panel_exit
