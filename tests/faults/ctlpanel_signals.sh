#!/usr/bin/env bash
# SIGTERM and SIGHUP end ctlpanel wherever it is: at the menu, in the middle of an exchange,
# while it watches a move, with a pop-up up, inside the configuration window. Each time the
# shell is back with the pane as it was before the panel and the terminal's settings (stty -a)
# unchanged, the exit status is 128 + the signal, and the port is free: another program opens it
# at once.
# shellcheck source=tests/e2e/lib.sh
source "${BASH_SOURCE[0]%/*}/../e2e/lib.sh" || exit 1
e2e_begin faults-signals
# shellcheck source=tests/e2e/panel_lib.sh
source "${BASH_SOURCE[0]%/*}/../e2e/panel_lib.sh"
# shellcheck source=tests/faults/faults_lib.sh
source "${BASH_SOURCE[0]%/*}/faults_lib.sh"
need_program PORT_PROBE

# probe_port: opens the port's device as the programs do; its exit status (0 opened, 3 held by
# another program), what it said in $E2E_TMP/probe.
probe_port() { "$PORT_PROBE" "$E2E_LINK" >"$E2E_TMP/probe" 2>&1; }

# Where the signal lands: each brings the panel there from the menu and returns once it is.
at_menu() { :; }
in_exchange() {
    sim_command silent
    start_polar
}
in_move() {
    move_to_second "EAST BIRD"
    expect_at 6 10 "Press SPACE BAR to ABORT"
    expect_at 10 30 "Auto Move   "
}
with_popup() {
    sim_command "extra 250"
    start_polar
    expect_popup " 69"
}
in_config() {
    press C
    expect_at 4 10 "┌─MX8K CONFIGURATION"
    press Space
    expect_colours 7 24 "fg=11 bg=7"
}

# 6000 counts at 2000 counts a second: a move of three seconds.
sats_file "WEST BIRD, 30000, 20000, H" "EAST BIRD, 36000, 21000, V"
E2E_LINK=$E2E_TMP/line # where each simulator will be; the pane's shell is told before
station_dir
session_start "$E2E_STATION"
first=1
for signal in TERM HUP; do
    for place in at_menu in_exchange in_move with_popup in_config; do
        # A controller of its own each time: the dish still on the first satellite, no fault.
        sim_stop
        sim_start --sats "$E2E_TMP/sats.txt" --baud 19200 --any-line --rate 2000
        run_line clear
        wait_until "the screen to be cleared" _row_is 2 ""
        panel_start
        if ((first)); then
            # While the panel runs, the port is its own.
            status=0
            probe_port || status=$?
            ((status == 3)) || fail "the port could be taken from the running panel: $(<"$E2E_TMP/probe")"
            first=0
        fi
        "$place"
        pid=$(program_pid)
        [[ -n $pid ]] || fail "no program runs in the pane"
        kill "-$signal" "$pid"
        expect_shell_back $((128 + $(kill -l "$signal")))
        probe_port || fail "SIG$signal $place: the port is not free: $(<"$E2E_TMP/probe")"
    done
done
faults_end
