#!/usr/bin/env bash
# ctlpanel and noise on the line: a burst while the panel waits at the menu is thrown away
# before the next command; a burst while it waits for a reply from a silent controller is taken
# for what it is: too short, a failed exchange with its pop-up; long enough, a reply that cannot
# be read, a numbered error and its recovery. The noise never reaches the screen, and the next
# command works.
# shellcheck source=tests/e2e/lib.sh
source "${BASH_SOURCE[0]%/*}/../e2e/lib.sh" || exit 1
e2e_begin faults-noise
# shellcheck source=tests/e2e/panel_lib.sh
source "${BASH_SOURCE[0]%/*}/../e2e/panel_lib.sh"
# shellcheck source=tests/faults/faults_lib.sh
source "${BASH_SOURCE[0]%/*}/faults_lib.sh"

# noise N: a burst of N random bytes from the simulator; returns once it has gone out, with the
# bytes (as the log shows them) in $NOISE.
noise() {
    local before
    before=$(grep -c ' TX ' "$E2E_SIM_LOG" || true)
    sim_command "noise $1"
    wait_until "the noise to go out" _tx_count_above "$before"
    NOISE=$(grep ' TX ' "$E2E_SIM_LOG" | tail -n 1 | cut -d' ' -f3-)
    local -a bytes
    read -r -a bytes <<<"$NOISE"
    ((${#bytes[@]} == $1)) || fail "the last burst has ${#bytes[@]} bytes, not $1: $NOISE"
}
_tx_count_above() { (($(grep -c ' TX ' "$E2E_SIM_LOG" || true) > $1)); }

_polar_asked() { _text_at 5 4 "       TOGGLE POLARIZATION"; }
_polar_asked_or_autopol() { _polar_asked || _text_at 16 46 "AUTOPOL ENABLED"; }

# The status panel, rows 8 to 12: what noise must not change.
status_rows() { screen | sed -n 8,12p; }

sats_file "WEST BIRD, 30000, 20000, H" "EAST BIRD, 36000, 21000, V"
sim_start --sats "$E2E_TMP/sats.txt" "${SIM_OPTIONS[@]}"
station_dir
session_start "$E2E_STATION"
panel_start
before=$(screen)

# A burst while the menu bar waits: nothing shows, and the next command works.
noise 100
expect_no_popup
[[ $(screen) == "$before" ]] || fail "the screen changed under the noise"
polar_works

# A burst of 20 bytes into the wait for a reply that does not come: a failed exchange. Which
# pop-up follows from the bytes that arrived: "F" fourth means off line, NAK first a NAK.
sim_command silent
start_polar
noise 20
read -r -a got <<<"$NOISE"
if [[ ${got[3]} == 46 ]]; then
    expect_popup "MX8K OFFLINE"
elif [[ ${got[0]} == 15 ]]; then
    expect_popup "NAK Received"
else
    expect_popup "MX8K Comm Failure"
fi
close_popup Polar

# A burst of 60 bytes while the poll after Config waits: as long as a reply, so the exchange
# succeeds and the panel reads the status from it. Random bytes are no status: a numbered error
# (5 or 9), recovery, and nothing of the noise on the status panel.
status=$(status_rows)
query=$(frame 1 '')
n=$(rx_count "$query")
press C
expect_at 4 10 "┌─MX8K CONFIGURATION"
press Escape
expect_gone "MX8K CONFIGURATION"
expect_rx_count "$query" $((n + 1))
noise 60
read -r -a got <<<"$NOISE"
expect_popup_matching " [59] {20}"
[[ $(status_rows) == "$status" ]] || fail "the noise reached the status panel: $(status_rows)"
close_popup Config
sim_command normal

# The controller has automatic polarization off. The unreadable reply leaves the panel's flag
# as it was, whatever its polarization character (its 27th byte) holds: Polar asks for the
# polarization rather than saying "AUTOPOL ENABLED".
press P
wait_until "the polarization dialog, or \"AUTOPOL ENABLED\"" _polar_asked_or_autopol
_polar_asked || fail "the unreadable reply (polarization character ${got[26]}) set the automatic polarization"
press Escape
expect_menu_on Polar
polar_works

panel_exit
faults_end
