#!/usr/bin/env bash
# ctlpanel against a controller that answers wrong: not at all, with NAK, off line, one byte
# short, a few bytes or far too many bytes long, late. Each fault brings up its pop-up (none when
# the reply still counts), Enter closes it, and the next command works without a restart: its
# frames reach the simulator and no pop-up comes.
# shellcheck source=tests/e2e/lib.sh
source "${BASH_SOURCE[0]%/*}/../e2e/lib.sh" || exit 1
e2e_begin faults-replies
# shellcheck source=tests/e2e/panel_lib.sh
source "${BASH_SOURCE[0]%/*}/../e2e/panel_lib.sh"
# shellcheck source=tests/faults/faults_lib.sh
source "${BASH_SOURCE[0]%/*}/faults_lib.sh"

# reply_delay_ms FRAME: the time from the simulator's last receipt of FRAME to the first byte
# of its reply, from its log.
reply_delay_ms() {
    awk -v f="$1" '$2 == "RX" { rx = substr($0, index($0, "RX ") + 3) == f ? $1 : rx; next }
                   $2 == "TX" && rx != "" { tx = $1 - rx; rx = "" } END { print tx }' "$E2E_SIM_LOG"
}

sats_file "WEST BIRD, 30000, 20000, H" "EAST BIRD, 36000, 21000, V"
sim_start --sats "$E2E_TMP/sats.txt" "${SIM_OPTIONS[@]}"
station_dir
session_start "$E2E_STATION"
panel_start

# No answer at all.
sim_command silent
start_polar
expect_popup "MX8K Comm Failure"
popup_holds
close_popup Polar
sim_command normal
polar_works

# NAK to everything: the short answer starts with NAK.
sim_command nak
start_polar
expect_popup "NAK Received"
close_popup Polar
sim_command normal
polar_works

# Replies one byte short of the 38.
sim_command "truncate 37"
start_polar
expect_popup "MX8K Comm Failure"
close_popup Polar
sim_command normal
polar_works

# A few bytes more than the 38: still a success, and the tail does not confuse the next one.
sim_command "extra 5"
polar_works
polar_works
expect_no_popup

# More than the receive buffer's 255 bytes: error 69, then the port is opened again.
sim_command "extra 250"
start_polar
expect_popup " 69"
close_popup Polar
sim_command normal
polar_works

# Late replies. The 3 s of the time-out count from the end of the pause of 0.2 s (3 to 4 clock
# ticks) after the frame: a reply whose last byte comes 3.07 s after the frame (2.85 to 2.91 s
# after the pause) counts; one whose last byte comes 3.32 s after it (3.10 to 3.16 s) does not.
# The delay holds for the reply already on its way; "normal" lets the status poll after it be
# answered at once.
query=$(frame 1 '')
n=$(rx_count "$query")
sim_command "delay 3050"
start_polar
sim_command normal
expect_rx_count "$query" $((n + 1))
expect_dialog_cleared
expect_menu_on Polar
expect_blank 16 46 26
late=$(reply_delay_ms "$(frame 4 H)")
((late >= 3000)) || fail "the reply came ${late} ms after the frame, not 3 s or more"

sim_command "delay 3300"
start_polar
sim_command normal
expect_popup "MX8K Comm Failure"
close_popup Polar
late=$(reply_delay_ms "$(frame 4 H)")
((late >= 3290)) || fail "the reply came ${late} ms after the frame, not 3.3 s"
polar_works # the late reply, waiting in the buffer, is not taken for the next one's

# Off line: the short off-line answer; the Controller field says so until the panel is started
# again, even when the controller answers again.
sim_command offline
start_polar
expect_popup "MX8K OFFLINE"
expect_at 16 19 "OFFLINE"
close_popup Polar
sim_command normal
polar_works
expect_at 16 19 "OFFLINE"

panel_exit
faults_end
