#!/usr/bin/env bash
# The panel beside the rotator daemon, on the daemon's frame port, while the daemon holds the
# controller's line (and traces it): the panel's start with the satellites' names, a Polar, the
# rotator's position meanwhile.
# shellcheck source=tests/e2e/lib.sh disable=SC2016 # $VARIABLES in single quotes are typed as such
source "${BASH_SOURCE[0]%/*}/../../e2e/lib.sh" || exit 1
e2e_begin "trace-$TRACE_NAME"
TRACE_FRAMES=commands # the daemon's polls fall between the panel's frames as they may
# shellcheck source=tests/traces/lib.sh
source "${BASH_SOURCE[0]%/*}/../lib.sh"
# shellcheck source=tests/e2e/panel_lib.sh
source "${BASH_SOURCE[0]%/*}/../../e2e/panel_lib.sh"
# shellcheck source=tests/remote/rotd_lib.sh
source "${BASH_SOURCE[0]%/*}/../../remote/rotd_lib.sh"

trace_rotd_start

session_start "$E2E_STATION"
start_program "MX8K_COM1=tcp://127.0.0.1:$ROTD_FRAME_PORT"' MX8K_COM2=$E2E_TMP/no-com2 "$CTLPANEL"'
E2E_WAIT=10 expect_main_screen
mark panel-start
press P
expect_dialog "       TOGGLE POLARIZATION" "SELECT POLARIZATION: "
press Down Enter
expect_menu_on Polar
expect_dialog_cleared
mark polar
mark_answer polar-position rotctl_p
panel_exit
trace_end
