#!/usr/bin/env bash
# scripts/demo as a user runs it: the panel comes up against the simulator with its satellites
# loaded, a fault typed into the simulator's fifo shows as an alarm, Exit ends the demo with
# status 0 and no simulator left behind; Ctrl-C ends a second run the same way, status 130.
# shellcheck source=tests/e2e/lib.sh disable=SC2016 # $VARIABLES in single quotes are typed as such
source "${BASH_SOURCE[0]%/*}/lib.sh" || exit 1
e2e_begin demo
# shellcheck source=tests/e2e/panel_lib.sh
source "${BASH_SOURCE[0]%/*}/panel_lib.sh"
need_program DEMO
samples=${DEMO%/scripts/demo}/samples

# The demo's own temporary directory is made under $E2E_TMP (TMPDIR), so that what it leaves
# behind can be found: a simulator running, the directory itself.
demo_sims() { processes_with "$E2E_TMP/mx8k-demo."; }
_no_demo_sim() { [[ -z $(demo_sims) ]]; }
expect_demo_cleaned_up() {
    wait_until "the demo's simulator to end" _no_demo_sim
    local left
    left=$(find "$E2E_TMP" -maxdepth 1 -name 'mx8k-demo.*')
    [[ -z $left ]] || fail "the demo left $left"
}

mkdir "$E2E_TMP/work"
session_start "$E2E_TMP/work"
start_program 'TMPDIR=$E2E_TMP "$DEMO" station -- --baud 19200 --any-line'

# The main screen with the twelve default satellites loaded.
E2E_WAIT=15 expect_main_screen
[[ -n $(demo_sims) ]] || fail "no simulator of the demo runs"
expect_at 9 19 "TELSTAR 11 ON SATELLITE"
expect_at 20 4 "$(head -n 1 "$samples/Message.txt" | tr -d '\r')"
press M
expect_at 3 65 "TELSTAR 11"
expect_at 10 65 "EUTELSAT16"
press Escape
expect_menu_on Move

# A fault through the fifo the demo names.
faults=$(find "$E2E_TMP" -maxdepth 2 -path "$E2E_TMP/mx8k-demo.*/faults")
[[ -p $faults ]] || fail "the demo made no fifo for faults"
echo "alarm 33" >"$faults"
press P
expect_at 6 25 "H"
press Enter
expect_at 15 46 "ALARM: Low Battery "
press Enter
expect_blank 15 46 26

# Exit: status 0; the directory keeps the demo's settings; nothing is left running.
press E
expect_program_end 0
expect_demo_cleaned_up
cmp -s "$samples/Message.txt" "$E2E_TMP/work/station/Message.txt" ||
    fail "Message.txt is not the sample's"
expect_config_file '-1,"1","2400","49","0100"' "$E2E_TMP/work/station"
expect_text "echo 'alarm 33' > $E2E_TMP/mx8k-demo."

# A second run in the same directory, ended by Ctrl-C.
run_line 'clear'
start_program 'TMPDIR=$E2E_TMP "$DEMO" station -- --baud 19200 --any-line'
E2E_WAIT=15 expect_main_screen
[[ -n $(demo_sims) ]] || fail "no simulator of the demo runs"
press C-c
expect_program_end 130
expect_demo_cleaned_up

# A run in a directory of the demo's own: the message window says where the faults go (the
# lines printed before the panel started are hidden by its screen).
run_line 'clear'
start_program 'TMPDIR=$E2E_TMP "$DEMO" -- --baud 19200 --any-line'
E2E_WAIT=15 expect_main_screen
faults=$(find "$E2E_TMP" -maxdepth 2 -path "$E2E_TMP/mx8k-demo.*/faults")
[[ -p $faults ]] || fail "the demo made no fifo for faults"
expect_at 23 4 "Faults from another terminal (see mx8ksim --help): echo alarm 33 >"
expect_at 24 4 "$faults"
press E
expect_program_end 0
expect_demo_cleaned_up
