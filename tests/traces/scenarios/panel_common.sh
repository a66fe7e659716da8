# shellcheck shell=bash disable=SC2016 # $VARIABLES in single quotes are typed as such
# The start the panel scenarios share: the e2e harness, the trace scenario helpers, the panel's
# station directory and two satellites. Sourced first by each panel scenario.
# shellcheck source=tests/e2e/lib.sh
source "${BASH_SOURCE[0]%/*}/../../e2e/lib.sh" || exit 1
e2e_begin "trace-$TRACE_NAME"
# shellcheck source=tests/traces/lib.sh
source "${BASH_SOURCE[0]%/*}/../lib.sh"
# shellcheck source=tests/e2e/panel_lib.sh
source "${BASH_SOURCE[0]%/*}/../../e2e/panel_lib.sh"
# shellcheck source=tests/faults/faults_lib.sh
source "${BASH_SOURCE[0]%/*}/../../faults/faults_lib.sh"

sats_file "WEST BIRD, 30000, 20000, H" "EAST BIRD, 36000, 21000, V"
station_dir

# trace_panel_start [MX8KSIM OPTION]...: the simulator, then the panel tracing its line, at its
# main screen.
trace_panel_start() {
    trace_sim_start --sats "$E2E_TMP/sats.txt" "$@"
    session_start "$E2E_STATION"
    start_program 'MX8K_TRACE=$TRACE_PROGRAM_TRACE MX8K_COM1=$E2E_LINK MX8K_COM2=$E2E_TMP/no-com2 "$CTLPANEL"'
    expect_main_screen
}
