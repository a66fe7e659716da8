# shellcheck shell=bash disable=SC2016 # $VARIABLES in single quotes are typed as such
# What the ctlpanel scenarios share: the station directory, the start of the panel against the
# simulator, the main screen's fixed places, the frames on the line. Sourced after lib.sh.

need_program CTLPANEL
need_program MX8KSIM

# station_dir [CONFIG-LINE]: $E2E_STATION with mx8kcfg.tab (port 1, 2400 bit/s, address 49, jog
# duration 0100, already configured, unless CONFIG-LINE is given) and a Message.txt of two
# lines.
# shellcheck disable=SC2120 # the argument is optional
station_dir() {
    E2E_STATION=$E2E_TMP/station
    mkdir -p "$E2E_STATION"
    printf '%s\r\n' "${1:-"-1,\"1\",\"2400\",\"49\",\"0100\""}" >"$E2E_STATION/mx8kcfg.tab"
    printf '%s\n' "E2E TEST STATION" "Nothing to see here" >"$E2E_STATION/Message.txt"
}

# expect_config_file CONTENT [DIR]: DIR/mx8kcfg.tab ($E2E_STATION unless given) holds CONTENT,
# a carriage return and a line feed, nothing more.
expect_config_file() {
    local want got
    want=$(printf '%s\r\n' "$1" | od -An -tx1 -v | xargs)
    got=$(od -An -tx1 -v "${2:-$E2E_STATION}/mx8kcfg.tab" | xargs)
    [[ $got == "$want" ]] || fail "mx8kcfg.tab holds $got, not $want"
}

# sats_file NAME,AZ,EL,POL ...: a satellite file for mx8ksim --sats, as $E2E_TMP/sats.txt.
sats_file() {
    printf '%s\n' "$@" >"$E2E_TMP/sats.txt"
}

# panel_start: runs ctlpanel in the station directory (from its shell, port 1 being the
# simulator's link) and waits for the main screen after its first status poll, with the menu
# bar waiting on "Move".
panel_start() {
    start_program 'MX8K_COM1=$E2E_LINK "$CTLPANEL"'
    expect_main_screen
}

expect_main_screen() {
    expect_at 1 3 "MX8100 Control Panel"
    expect_at 1 47 "Antenna Jog"
    expect_at 1 66 "SatList"
    expect_at 16 4 "  Controller:  ON LINE"
    expect_menu_on Move
}

# The menu bar at row 2 from column 3, its items followed by two spaces each; the current one in
# black on magenta, its help line at row 3 in yellow on light grey.
MENU_ITEMS=(Move Jog Polar Reset Config Exit)
declare -A MENU_HELP=(
    [Move]="Move to specified satellite "
    [Jog]="Activate Jog Control Panel   "
    [Polar]="Toggle Antenna Polarization "
    [Reset]="Reset Antenna Drive Circuit "
    [Config]="Setup MX8100A Controller    "
    [Exit]="Return to Main Screen       "
)

# expect_menu_on ITEM: the menu bar shows, ITEM highlighted, its help line under it.
expect_menu_on() {
    expect_at 2 3 "Move  Jog  Polar  Reset  Config  Exit  "
    expect_at 3 3 "${MENU_HELP[$1]}"
    local col=3 item
    for item in "${MENU_ITEMS[@]}"; do
        [[ $item == "$1" ]] && break
        col=$((col + ${#item} + 2))
    done
    expect_colours 2 "$col" "fg=0 bg=5"
    expect_colours 3 3 "fg=11 bg=7"
}

# The two dialog lines: screen rows 5 and 6 from column 4.
expect_dialog() {
    expect_at 5 4 "$1"
    expect_at 6 4 "$2"
}
expect_dialog_cleared() {
    expect_blank 5 4 29
    expect_blank 6 4 29
}

# move_to_second NAME: Move, the second satellite of the list (NAME) picked, its polarization
# taken as it stands: the watched move begins.
move_to_second() {
    press M
    expect_at 4 65 "$1"
    press Down
    expect_at 4 63 "►"
    press Enter
    expect_at 6 25 "H"
    press Enter
}

# panel_exit: Exit from the menu bar by its hot key; the shell is back as it was.
panel_exit() {
    press E
    expect_shell_back 0
}

# frame CODE DATA: the frame at address 49 ("1") as the log shows it: STX, address, code, data,
# ETX, checksum.
frame() {
    local body
    body="02 $(hex_of "1$1$2") 03"
    printf '%s %s' "$body" "$(checksum "$body")"
}

# rx_frames: the frames the simulator received, one a line.
rx_frames() { grep -E '^[0-9]+ RX ' "$E2E_SIM_LOG" | cut -d' ' -f3-; }

# expect_none_sent PREFIX WHAT: no frame starting with the bytes PREFIX has been received.
expect_none_sent() {
    local n
    n=$(rx_frames | grep -c "^$1 " || true)
    ((n == 0)) || fail "$2 was sent: $(rx_frames | grep "^$1 " | head -n 1)"
}

_rx_count_is() { (($(rx_frames | grep -cxF -- "$1" || true) >= $2)); }

# expect_rx_count FRAME N: waits until the simulator has received FRAME at least N times.
expect_rx_count() { wait_until "mx8ksim to receive $1 ${2} times" _rx_count_is "$1" "$2"; }
