#!/usr/bin/env bash
# The panel moves to the second satellite and the controller starts again on the way: its
# drives stop and it answers nothing for a while. The panel watching the move shows what it
# makes of the poll that goes unanswered; Enter, once the controller answers again, closes the
# pop-up; a Polar works, and its poll shows where the dish stopped.
# shellcheck source=tests/traces/scenarios/panel_common.sh
source "${BASH_SOURCE[0]%/*}/panel_common.sh" || exit 1
trace_panel_start --rate 2000
mark start

move_to_second "EAST BIRD"
expect_at 10 30 "Auto Move   "
mark moving
fault "restart 4000"
expect_at 17 46 "Press ENTER to Continue"
mark no-answer
# Enter once the controller answers again (replayed, the answers come as recorded anyway).
_started() {
    sim_command status
    sleep 0.2
    ! tail -n 8 "$E2E_TMP/sim.out" | grep -q "starting up"
}
[[ $TRACE_MODE == record ]] && E2E_WAIT=10 wait_until "the controller to have started" _started
press Enter
expect_blank 17 46 23
mark after-enter
# The next command's poll shows where the dish stopped.
polar_works
mark stopped
panel_exit
trace_end
