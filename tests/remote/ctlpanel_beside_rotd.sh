#!/usr/bin/env bash
# ctlpanel beside mx8krotd, on the daemon's frame port (tcp://127.0.0.1:PORT) while the daemon
# holds the simulator's line: the start-up ON LINE with the satellites' names, a Move watched to
# its end while rotctl goes on reading the position and follows the move, a Jog, a Polar; then
# a rotator client's move refused until the operator's quiet time has passed, then under way and
# cancelled by a Jog from the panel.
# shellcheck source=tests/e2e/lib.sh disable=SC2016 # $VARIABLES in single quotes are typed as such
source "${BASH_SOURCE[0]%/*}/../e2e/lib.sh" || exit 1
e2e_begin remote-beside-rotd
# shellcheck source=tests/e2e/panel_lib.sh
source "${BASH_SOURCE[0]%/*}/../e2e/panel_lib.sh"
# shellcheck source=tests/remote/rotd_lib.sh
source "${BASH_SOURCE[0]%/*}/rotd_lib.sh"

# From TELSTAR 11 to ASTRA 1: 13448 azimuth counts at 2000 a second, nearly 7 s.
sats_file "TELSTAR 11, 43500, 9045, H" "ASTRA 1, 30052, 15854, V" "HOTBIRD, 31648, 16215, H"
sim_start --sats "$E2E_TMP/sats.txt" --baud 9600 --rate 2000
station_dir '-1,"1","9600","49","0100"'
site_file
rotd_start
start=$(rotctl_p)

session_start "$E2E_STATION"
start_program "MX8K_COM1=tcp://127.0.0.1:$ROTD_FRAME_PORT"' "$CTLPANEL"'
E2E_WAIT=10 expect_main_screen
expect_at 9 19 "TELSTAR 11 ON SATELLITE"
expect_rx_count "$(frame 5 03)" 1 # the names were read through the daemon
expect_rotd_log "frame client 127.0.0.1:"

# The Move, watched to its end; rotctl meanwhile.
move_to_second "ASTRA 1"
expect_rx_count "$(frame 2 "HASTRA 1   ")" 1
expect_at 6 10 "Press SPACE BAR to ABORT"
readings=("$start")
while [[ $(cells 6 10 24) == "Press SPACE BAR to ABORT" ]] && ((${#readings[@]} < 40)); do
    readings+=("$(rotctl_p)")
    sleep 0.3
done
E2E_WAIT=15 expect_dialog_cleared
expect_at 9 19 "ASTRA 1    ON SATELLITE"
end=$(rotctl_p)
readings+=("$end")
distinct=$(printf '%s\n' "${readings[@]}" | sort -u | wc -l)
((distinct >= 5)) || fail "rotctl did not follow the move: ${readings[*]}"
[[ $end != "$start" ]] || fail "rotctl's position did not change: $start"
# The azimuth went one way, from start to end.
read -r az0 _ <<<"$start"
read -r az1 _ <<<"$end"
prev=$az0
for r in "${readings[@]}"; do
    read -r az _ <<<"$r"
    awk -v a="$prev" -v b="$az" -v s="$az0" -v e="$az1" \
        'BEGIN { exit !((e - s) * (b - a) >= 0) }' || fail "rotctl went back: ${readings[*]}"
    prev=$az
done
expect_none_sent "02 31 33 58" "a stop frame"

# leave_jog_panel: Escape until the jog panel has closed: a key pressed during the polls after a
# jog is thrown away, as on a direct line.
leave_jog_panel() {
    local blank
    printf -v blank '%29s' ''
    for _ in $(seq 10); do
        press Escape
        sleep 0.4
        _text_at 5 4 "$blank" && _text_at 6 4 "$blank" && return 0
    done
    fail "the jog panel did not close on Escape"
}

# A Jog, then a Polar: the frames reach the controller.
press J
expect_dialog "          JOG ANTENNA" "      Press ESC to Return"
press Up
expect_rx_count "$(frame 3 US0100)" 1
leave_jog_panel
expect_menu_on Jog
press P
expect_dialog "       TOGGLE POLARIZATION" "SELECT POLARIZATION: "
expect_at 6 25 "H"
press Down
expect_at 6 25 "V"
press Enter
expect_rx_count "$(frame 4 V)" 1
expect_menu_on Polar

# A rotator client's move under way, cancelled by a Jog from the panel: the operator's hand wins.
# The panel's Jog above was the operator's hand: a rotator client's P waits until the dish has
# been still for the quiet time (10 s).
[[ $(rotator_ask "P 150 45") == "RPRT -9" ]] || fail "P was taken while the operator has the dish"
answer=$(rotator_ask s)
[[ $answer == *OPERATOR* ]] || fail "s says \"$answer\""
E2E_WAIT=15 expect_rotd_log "rotator moves are taken again"
[[ $(rotator_ask "P 150 45") == "RPRT 0" ]] || fail "P was refused"
expect_rotd_log "move to azimuth 150.00, elevation 45.00"
sleep 1
[[ $(rotator_ask s) == *MOVING* ]] || fail "the daemon's move is not under way"
press J
expect_dialog "          JOG ANTENNA" "      Press ESC to Return"
press Down
expect_rx_count "$(frame 3 DS0100)" 1
expect_rotd_log "move cancelled: frame client 127.0.0.1:"
expect_rotd_log "sent a jog DS0100"
answer=$(rotator_ask s)
[[ $answer == *CANCELLED* ]] || fail "s says \"$answer\""
leave_jog_panel
expect_menu_on Jog
# The daemon moves the dish no more: rotctl reads the same position twice, a second apart.
sleep 1
a=$(rotctl_p)
sleep 1
[[ $(rotctl_p) == "$a" ]] || fail "the dish still moves after the cancel"

panel_exit
