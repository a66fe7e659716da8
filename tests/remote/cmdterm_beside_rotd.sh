#!/usr/bin/env bash
# cmdterm beside mx8krotd, on the daemon's frame port: each frame goes to the controller and
# each reply shows on a line of its own, as on the direct line; rotctl is answered meanwhile.
# shellcheck source=tests/e2e/lib.sh disable=SC2016 # $VARIABLES in single quotes are typed as such
source "${BASH_SOURCE[0]%/*}/../e2e/lib.sh" || exit 1
e2e_begin remote-cmdterm-beside-rotd
need_program CMDTERM
# shellcheck source=tests/e2e/panel_lib.sh
source "${BASH_SOURCE[0]%/*}/../e2e/panel_lib.sh"
# shellcheck source=tests/remote/rotd_lib.sh
source "${BASH_SOURCE[0]%/*}/rotd_lib.sh"

sim_start --baud 9600 --rate 20000
station_dir '-1,"1","9600","49","0100"'
site_file
rotd_start

session_start "$E2E_STATION"
start_program "MX8K_COM1=tcp://127.0.0.1:$ROTD_FRAME_PORT"' "$CMDTERM"'
expect_at 2 1 "Select baud rate - enter selection: "
press D
expect_at 3 1 "Select the comm port, A.COM1  B.COM2, enter selection: "
press A
E2E_WAIT=10 expect_at 7 1 "Enter selection (A-W): "

# A Query: its frame on the line, the reply from row 17 (TELSTAR 11 in its name field).
press E
expect_at 11 1 "02 ...  31 '1'  31 '1'  03 ...  01 ...  "
expect_rx_count "$(frame 1 "")" 1
expect_at 17 1 "02 ...  31 '1'  31 '1'  54 'T'  45 'E'  4c 'L'  53 'S'  54 'T'  41 'A'"
expect_blank 22 1 80
rotctl_p >/dev/null
# A Query_Name of index 01 (the speed and duration keys untouched): its 19-byte reply begins a
# line of its own under the Query's five lines.
press F
expect_text "Enter the sat_index: "
type_text "1"
press Enter
expect_at 22 1 "02 ...  31 '1'  35 '5'  30 '0'  31 '1'"
# A second Query: a line of its own again; the area scrolls up, the name reply with it.
press E
expect_at 21 1 "02 ...  31 '1'  31 '1'  54 'T'  45 'E'  4c 'L'  53 'S'  54 'T'  41 'A'"
expect_at 18 1 "02 ...  31 '1'  35 '5'  30 '0'  31 '1'"
press W
expect_shell_back 0
