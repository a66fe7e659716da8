#!/usr/bin/env bash
# Job control, as a shell user has it: Ctrl-Z stops ctlpanel, cmdterm and dishcal with the
# shell's screen and the terminal's settings given back; `fg` brings each back with its whole
# screen drawn again, the work where it was: the panel's watched move goes on to its end, the
# service terminal still sends, the calculator keeps what was entered.
# shellcheck source=tests/e2e/lib.sh disable=SC2016 # $VARIABLES in single quotes are typed as such
source "${BASH_SOURCE[0]%/*}/lib.sh" || exit 1
e2e_begin job-control
# shellcheck source=tests/e2e/panel_lib.sh
source "${BASH_SOURCE[0]%/*}/panel_lib.sh"
need_program CMDTERM
need_program DISHCAL

# suspend_program: Ctrl-Z; the shell reports the job stopped under what the pane showed before
# the program, and the terminal's settings are what they were before it.
suspend_program() {
    press C-z
    wait_until "the shell to report the program stopped" _stopped_under_before
    rm -f "$E2E_TMP/stty.stopped"
    run_line 'stty -a >"$E2E_TMP/stty.stopped"'
    wait_until "stty to run" _stty_done stopped
    diff -u "$E2E_TMP/stty.before" "$E2E_TMP/stty.stopped" >&2 ||
        fail "the terminal's settings (stty -a) differ while the program is stopped"
}

_stopped_under_before() {
    local now
    now=$(screen | sed -e 's/ *$//')
    [[ $now == "$E2E_BEFORE"$'\n'*"Stopped"* ]] && _last_row_is_prompt
}

# resume_program: `fg`.
resume_program() {
    run_line fg
}

# The panel: stopped on its main screen, and again in the middle of a watched move of three
# seconds (6000 counts at 2000 a second), which ends as it would have without the stop.
sats_file "WEST BIRD, 30000, 20000, H" "EAST BIRD, 36000, 21000, V"
sim_start --sats "$E2E_TMP/sats.txt" --baud 19200 --any-line --rate 2000
station_dir
session_start "$E2E_STATION"
panel_start
expect_at 9 19 "WEST BIRD  ON SATELLITE"
suspend_program
resume_program
expect_main_screen
expect_at 9 19 "WEST BIRD  ON SATELLITE"

move_to_second "EAST BIRD"
expect_at 6 10 "Press SPACE BAR to ABORT"
suspend_program
sleep 1
resume_program
expect_at 1 3 "MX8100 Control Panel"
E2E_WAIT=10 expect_at 9 19 "EAST BIRD  ON SATELLITE"
expect_dialog_cleared
expect_menu_on Move
expect_none_sent "02 31 33 58" "a stop frame"
press E
expect_program_end 0

# The service terminal: stopped on its menu; a Query after `fg` goes out and is answered.
run_line clear
start_program 'MX8K_COM1=$E2E_LINK "$CMDTERM"'
expect_at 2 1 "Select baud rate - enter selection: "
press D
expect_at 3 1 "Select the comm port, A.COM1  B.COM2, enter selection: "
press A
E2E_WAIT=10 expect_at 1 1 "MENU"
expect_at 7 1 "Enter selection (A-W): "
suspend_program
resume_program
expect_at 1 1 "MENU"
expect_at 10 1 "TRANSMIT"
expect_at 16 1 "RECEIVE"
expect_at 7 1 "Enter selection (A-W): "
press E
expect_at 11 1 "02 ...  31 '1'  31 '1'  03 ...  01 ...  "
expect_row 17 "^02 \.\.\.  "
press W
expect_program_end 0

# The calculator: what was entered before the stop is there after it, and the next entry is
# asked for where it was.
run_line clear
mkdir -p "$E2E_TMP/work"
start_program 'cd "$E2E_TMP/work" && "$DISHCAL"'
expect_at 3 1 "Antenna Latitude:"
type_text "38.30"
press Enter
expect_at 3 30 "  38.30"
suspend_program
resume_program
expect_at 3 1 "Antenna Latitude:"
expect_at 3 30 "  38.30"
expect_at 4 1 "Antenna Longitude:"
type_text "-95.15"
expect_at 4 30 "-95.15"
press Enter
expect_at 4 30 " -95.15"
press C-c
expect_program_end 130
