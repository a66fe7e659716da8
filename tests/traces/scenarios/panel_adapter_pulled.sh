#!/usr/bin/env bash
# panel_adapter_pulled.sh: the panel's serial adapter is pulled out between two commands and
# plugged back in a few seconds later (the simulator's pseudo-terminal goes, with its link, and
# comes back under another name). The Polar sent meanwhile finds the device gone; Enter closes
# the pop-up; a Polar while the adapter is still out cannot open it; once it is back, Enter and
# a Polar work on the device opened anew.
# shellcheck source=tests/traces/scenarios/panel_common.sh
source "${BASH_SOURCE[0]%/*}/panel_common.sh" || exit 1
trace_panel_start --rate 2000
polar_works
mark connected

# Replayed, the simulator pulls it where the recording says: each step waits for the link to
# go, or to come back, as when it was recorded.
fault "hangup 4000"
_pulled() { [[ ! -e $E2E_LINK ]]; }
wait_until "the adapter to be pulled out" _pulled
press P
expect_at 6 25 "H"
press Enter
expect_at 17 46 "Press ENTER to Continue"
mark gone
press Enter
expect_blank 17 46 23
press P
expect_at 6 25 "H"
press Enter
expect_at 17 46 "Press ENTER to Continue"
mark still-out

_back() { [[ -e $E2E_LINK ]]; }
E2E_WAIT=20 wait_until "the adapter to be back" _back
press Enter
expect_blank 17 46 23
polar_works
mark works-again
panel_exit
trace_end
