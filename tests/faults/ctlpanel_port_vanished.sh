#!/usr/bin/env bash
# The device missing and coming back. The panel started with nothing at its port's path: one
# pop-up, "ERROR:Invalid Comm Port", and the menu; Config and Exit still work. The simulator
# then started at that path: the next command works. The device going away under the running
# panel (the simulator ended, its link removed): "ERROR:Serial I/O Error" for the hang-up, then
# "ERROR:Invalid Comm Port" for the port that is gone, one pop-up each; Exit still works.
# shellcheck source=tests/e2e/lib.sh disable=SC2016 # $VARIABLES in single quotes are typed as such
source "${BASH_SOURCE[0]%/*}/../e2e/lib.sh" || exit 1
e2e_begin faults-port-vanished
# shellcheck source=tests/e2e/panel_lib.sh
source "${BASH_SOURCE[0]%/*}/../e2e/panel_lib.sh"
# shellcheck source=tests/faults/faults_lib.sh
source "${BASH_SOURCE[0]%/*}/faults_lib.sh"

_polar_frame_sent() { (($(rx_count "$(frame 4 H)") > 0)); }
_popup_up() { _text_at 17 46 "Press ENTER to Continue"; }
_polar_sent_or_popup() { _polar_frame_sent || _popup_up; }

sats_file "WEST BIRD, 30000, 20000, H" "EAST BIRD, 36000, 21000, V"
E2E_LINK=$E2E_TMP/line # where the simulator will be
E2E_SIM_LOG=$E2E_TMP/sim.log
station_dir
session_start "$E2E_STATION"
start_program 'MX8K_COM1=$E2E_LINK "$CTLPANEL"'

# No device: the main screen, one pop-up, the menu.
expect_at 1 3 "MX8100 Control Panel"
expect_popup "Invalid Comm Port"
popup_holds
close_popup Move
expect_no_popup

# Config still works: the window, a new data rate, the file written; the port opened with it
# is still missing.
press C
expect_at 4 10 "┌─MX8K CONFIGURATION"
press Space Up Up
expect_at 7 24 "4800"
press Enter
expect_gone "MX8K CONFIGURATION"
expect_config_file '-1,"1","4800","49","0100"'
expect_popup "Invalid Comm Port"
close_popup Config
expect_no_popup

# The device comes: the next command opens the port again and works.
sim_start --sats "$E2E_TMP/sats.txt" "${SIM_OPTIONS[@]}"
press P
expect_at 6 25 "H"
press Enter
wait_until "the polarization frame on the line, or a pop-up" _polar_sent_or_popup
_polar_frame_sent || fail "the command after the device came back did not reach it"
# The dialog lines go once the status poll after the command is over: only then does the
# panel take keys again (each exchange empties the keyboard).
expect_dialog_cleared
expect_menu_on Polar
expect_no_popup
polar_works

# The device goes away under the running panel: the hang-up, then the missing port.
sim_stop
[[ ! -e $E2E_LINK && ! -L $E2E_LINK ]] || fail "the simulator left its link behind"
start_polar_no_device() {
    press P
    expect_at 6 25 "H"
    press Enter
}
start_polar_no_device
expect_popup "Serial I/O Error"
close_popup Polar
expect_no_popup
start_polar_no_device
expect_popup "Invalid Comm Port"
close_popup Polar
expect_no_popup

# Exit still works, and says on the shell why the port could not be opened.
press E
expect_program_end 0
expect_text "ctlpanel: the serial port could not be opened: "
[[ $(screen | sed -e 's/ *$//' | head -n "$(wc -l <<<"$E2E_BEFORE")") == "$E2E_BEFORE" ]] ||
    fail "the pane does not show what it showed before the panel"
faults_end
