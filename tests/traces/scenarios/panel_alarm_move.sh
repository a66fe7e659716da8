#!/usr/bin/env bash
# The panel moves to the second satellite and the controller raises Low Battery on the way: the
# alarm line blinks under the status until Enter.
# shellcheck source=tests/traces/scenarios/panel_common.sh
source "${BASH_SOURCE[0]%/*}/panel_common.sh" || exit 1
trace_panel_start --rate 2000
mark start

move_to_second "EAST BIRD"
fault "alarm 33"
expect_at 15 46 "ALARM: Low Battery "
mark alarm
press Enter
expect_blank 15 46 26
mark alarm-cleared
panel_exit
trace_end
