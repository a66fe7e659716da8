#!/usr/bin/env bash
# ctlpanel's start with 40 stored satellites: the main screen, the lines of Message.txt, the
# names read from the controller one by one, the first status poll; the SatList pick list
# shows the names and scrolls; Escape leaves it without a move; Exit gives the shell back.
# shellcheck source=tests/e2e/lib.sh disable=SC2016 # $VARIABLES in single quotes are typed as such
source "${BASH_SOURCE[0]%/*}/lib.sh" || exit 1
e2e_begin ctlpanel-start
# shellcheck source=tests/e2e/panel_lib.sh
source "${BASH_SOURCE[0]%/*}/panel_lib.sh"

names=()
sats=()
for i in $(seq 1 40); do
    names+=("$(printf 'BIRD %02d' "$i")")
    sats+=("${names[-1]}, $((20000 + 300 * i)), $((15000 + 100 * i)), H")
done
sats_file "${sats[@]}"
sim_start --sats "$E2E_TMP/sats.txt" --baud 19200 --any-line --rate 20000
station_dir
printf '%s\r\n' "E2E TEST STATION" "Left part, right part" '"Quoted, with its comma"' \
    >"$E2E_STATION/Message.txt"
session_start "$E2E_STATION"

# 41 name queries (the count, then 01 to 40) and the first status poll: about 9 s.
E2E_WAIT=30 panel_start

# The frame of the main window and its panels.
expect_at 1 1 "┌─MX8100 Control Panel"
separator="├$(printf '─%.0s' $(seq 1 40))┤"
for row in 4 7 13; do expect_at "$row" 1 "$separator"; done
expect_at 18 1 "└"
expect_at 18 76 "┘"
expect_at 8 19 "POSITION"
expect_at 8 30 "STATUS"
captions=(9 "   Satellite:" 10 "     Azimuth:" 11 "   Elevation:" 12 "Polarization:"
    14 "Jog Duration:" 15 "     AutoPol:" 16 "  Controller:")
for ((i = 0; i < ${#captions[@]}; i += 2)); do
    expect_at "${captions[i]}" 4 "${captions[i + 1]}"
done
expect_colours 1 66 "fg=8 bg=7" # the two boxes in dark grey

# The message window: one item a row, a comma splitting a line unless it is quoted.
expect_at 19 1 "┌"
expect_at 20 4 "E2E TEST STATION"
expect_at 21 4 "Left part"
expect_blank 21 13 20
expect_at 22 4 "right part"
expect_at 23 4 "Quoted, with its comma"
expect_blank 24 4 20

# The status after the first poll: the dish stands on the first stored satellite.
expect_at 9 19 "BIRD 01    ON SATELLITE"
expect_at 10 19 "20300"
expect_at 11 19 "15100"
expect_at 14 19 "0100"
expect_at 15 19 "Disabled"

# On the line: the count query, the 40 name queries, then the Query.
expected=("$(frame 5 01)")
for i in $(seq 1 40); do expected+=("$(frame 5 "$(printf '%02d' "$i")")"); done
expected+=("$(frame 1 '')")
mapfile -t got < <(rx_frames)
[[ ${#got[@]} -eq ${#expected[@]} ]] ||
    fail "mx8ksim received ${#got[@]} frames, not ${#expected[@]}: $(printf '%s | ' "${got[@]}")"
for i in "${!expected[@]}"; do
    [[ ${got[i]} == "${expected[i]}" ]] || fail "frame $((i + 1)) was ${got[i]}, not ${expected[i]}"
done
[[ ${expected[0]} == "02 31 35 30 31 03 04" ]] || fail "the count query is built wrong"

# Move: the pick list in the SatList box, eight names from row 3, the pointer at column 63.
press M
expect_dialog "        AUTO MOVE         " "Use UP/DOWN Arrow Keys to Select"
for i in $(seq 0 7); do expect_at $((3 + i)) 65 "${names[i]}"; done
expect_at 3 63 "►"
expect_colours 3 63 "fg=1 bg=7" # the pointer red on light grey
expect_colours 3 65 "fg=4 bg=7" # the names blue on light grey

# Down moves the pointer to the eighth row, then the list scrolls under it.
press Down Down Down Down Down Down Down
expect_at 10 63 "►"
expect_at 3 63 " "
expect_at 3 65 "${names[0]}"
press Down
expect_at 3 65 "${names[1]}"
expect_at 10 65 "${names[8]}"
expect_at 10 63 "►"

# To the end of the list, and one more: it does not wrap.
for i in $(seq 1 32); do press Down; done
expect_at 10 65 "${names[39]}"
expect_at 3 65 "${names[32]}"
expect_at 10 63 "►"

# Escape: no move; the SatList box is back as it was.
press Escape
expect_at 3 65 "          "
expect_at 1 66 "SatList"
expect_dialog_cleared
expect_menu_on Move
expect_none_sent "02 31 32" "an Auto frame"

# Exit by the arrows: Left from Move is Exit; Enter chooses it.
press Left
expect_menu_on Exit
press Enter
expect_shell_back 0
