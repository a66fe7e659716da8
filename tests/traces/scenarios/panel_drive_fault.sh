#!/usr/bin/env bash
# The azimuth drive jams while the panel moves to the second satellite: what the panel shows of
# the fault, and after Enter.
# shellcheck source=tests/traces/scenarios/panel_common.sh
source "${BASH_SOURCE[0]%/*}/panel_common.sh" || exit 1
trace_panel_start --rate 2000

move_to_second "EAST BIRD"
expect_at 6 10 "Press SPACE BAR to ABORT"
fault "az-fault 41"
_told() { [[ $(cells 16 46 23) == "Press ENTER to Continue" || $(cells 6 10 24) != "Press SPACE BAR to ABORT" ]]; }
wait_until "the panel to tell of the fault" _told
mark jammed
[[ $(cells 16 46 23) == "Press ENTER to Continue" ]] && press Enter
expect_blank 16 46 23
mark after-jam
panel_exit
trace_end
