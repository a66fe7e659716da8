# shellcheck shell=bash
# What the fault scenarios of ctlpanel share: the error pop-up, the proof that the panel works
# again, the simulator killed and started again, and known faults. Sourced after lib.sh and
# panel_lib.sh.

# The faults take no time to put on the line and the simulator answers at once: a scenario
# costs little more than the panel's own time-outs. The replies come at 19200 bit/s to a
# panel at 2400: the rate is beside the point here.
# shellcheck disable=SC2034 # used by the scenarios
SIM_OPTIONS=(--baud 19200 --any-line --rate 20000)

# expect_popup TEXT: the error pop-up: "ERROR:" and TEXT at row 16 from column 46 (and nothing
# after it), blinking red on light grey, "Press ENTER to Continue" at row 17 under it.
expect_popup() {
    local line
    printf -v line '%-26s' "ERROR:$1"
    expect_at 16 46 "$line"
    expect_colours 16 46 "fg=1 bg=7 blink"
    expect_colours 16 $((45 + 6 + ${#1})) "fg=1 bg=7 blink" # its last character
    expect_at 17 46 "Press ENTER to Continue"
}

# expect_popup_matching REGEX: as expect_popup, for a text that matches REGEX (after "ERROR:").
expect_popup_matching() {
    expect_row 16 "^.{45}ERROR:$1"
    expect_colours 16 46 "fg=1 bg=7 blink"
    expect_at 17 46 "Press ENTER to Continue"
}

# popup_holds: keys other than Enter leave the pop-up up.
popup_holds() {
    local message
    message=$(cells 16 46 26)
    press x Escape Space
    sleep 0.2 # what must not happen: give it the time it would take
    expect_at 16 46 "$message"
    expect_at 17 46 "Press ENTER to Continue"
}

# close_popup ITEM: Enter closes the pop-up: both its lines blank, the dialog lines cleared,
# the menu bar back with ITEM highlighted.
close_popup() {
    press Enter
    expect_blank 16 46 26
    expect_blank 17 46 23
    expect_colours 16 46 "fg=* bg=7" # no longer blinking
    expect_dialog_cleared
    expect_menu_on "$1"
}

# expect_no_popup: no pop-up comes up (in the time one would take to show).
expect_no_popup() {
    sleep 0.3
    expect_blank 16 46 26
    expect_blank 17 46 23
}

# rx_count FRAME: how often the simulator has received FRAME.
rx_count() { rx_frames | grep -cxF -- "$1" || true; }

# polar_works: Polar, H: the polarization frame and the status poll after it reach the
# simulator (its log shows them), no pop-up comes up, the menu bar is back on Polar.
polar_works() {
    local pol query n m
    pol=$(frame 4 H)
    query=$(frame 1 '')
    n=$(rx_count "$pol")
    m=$(rx_count "$query")
    press P
    expect_dialog "       TOGGLE POLARIZATION" "SELECT POLARIZATION: "
    expect_at 6 25 "H"
    press Enter
    expect_rx_count "$pol" $((n + 1))
    expect_rx_count "$query" $((m + 1))
    # The dialog lines are cleared once the poll is over; a failure would have come up before.
    expect_dialog_cleared
    expect_menu_on Polar
    expect_blank 16 46 26
}

# start_polar: Polar, H, Enter: the polarization frame is on its way; returns once the
# simulator has received it.
start_polar() {
    local pol n
    pol=$(frame 4 H)
    n=$(rx_count "$pol")
    press P
    expect_at 6 25 "H"
    press Enter
    expect_rx_count "$pol" $((n + 1))
}

# sim_kill: the simulator killed outright (SIGKILL): its pseudo-terminal hangs up and its link
# stays behind, pointing nowhere.
sim_kill() {
    kill -KILL "$E2E_SIM_PID"
    sim_stop || true # its status is that of the kill
}

# ---------------------------------------------------------------------------------------------
# Known faults: a check that fails because of a fault the programs are known to have. The check
# is made in full; while the fault shows, the scenario says so (XFAIL) and goes on; once the
# right thing happens instead, the fault is mended and the scenario fails, so that the mark is
# taken away.

KNOWN_FAULTS=()

# known_fault FAULT WANTED SHOWN...: the check for WANTED is over and did not pass; SHOWN (a
# command) tells whether what happened instead is what FAULT does. If it is, the fault is
# recorded and the scenario goes on; if not, the scenario fails.
known_fault() {
    local fault=$1 wanted=$2
    shift 2
    if "$@"; then
        KNOWN_FAULTS+=("$fault")
        echo "XFAIL ($E2E_NAME): known fault: $fault (wanted: $wanted)" >&2
    else
        fail "wanted: $wanted"
    fi
}

# known_fault_mended FAULT WANTED: the check for WANTED passed where FAULT made it fail.
known_fault_mended() {
    fail "the known fault \"$1\" no longer shows ($2): take its mark away"
}

# faults_end: the scenario's last line, with the known faults it showed.
faults_end() {
    if ((${#KNOWN_FAULTS[@]})); then
        echo "$E2E_NAME: passed, with ${#KNOWN_FAULTS[@]} known fault(s): $(printf '%s; ' "${KNOWN_FAULTS[@]}")"
    else
        echo "$E2E_NAME: passed"
    fi
}
