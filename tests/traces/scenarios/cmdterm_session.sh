#!/usr/bin/env bash
# cmdterm's service session: 2400 bit/s on COM1, then Query_Id, Query, a jog east and a Query
# after it, each frame and its reply shown byte by byte; the controller goes silent for a last
# Query, which shows nothing come back; W ends it.
# shellcheck source=tests/e2e/lib.sh disable=SC2016 # $VARIABLES in single quotes are typed as such
source "${BASH_SOURCE[0]%/*}/../../e2e/lib.sh" || exit 1
e2e_begin "trace-$TRACE_NAME"
TRACE_SIDE=simulator # cmdterm keeps no trace: the simulator's log is the recording
# shellcheck source=tests/traces/lib.sh
source "${BASH_SOURCE[0]%/*}/../lib.sh"
need_program CMDTERM

trace_sim_start --rate 2000
mkdir "$E2E_TMP/work"
session_start "$E2E_TMP/work"
start_program 'MX8K_COM1=$E2E_LINK MX8K_COM2=$E2E_TMP/no-com2 "$CMDTERM"'
expect_at 1 1 "A.1200  B.2400  C.4800  D.9600"
press B
expect_at 3 1 "Select the comm port, A.COM1  B.COM2, enter selection: "
press A
E2E_WAIT=10 expect_at 1 1 "MENU"
mark menu

# _answered N: the simulator has sent N replies (or, replayed, the recording's N-th).
_answered() { (($(grep -cE '^[0-9]+ TX ' "$E2E_SIM_LOG" || true) >= $1)); }
press D
wait_until "the Query_Id reply" _answered 1
mark query-id
press E
wait_until "the Query reply" _answered 2
mark query
press H
wait_until "the jog's reply" _answered 3
press E
wait_until "the Query after the jog" _answered 4
mark after-jog
fault silent
press E
sleep 1.5 # what the silent controller does not send
mark silent
press W
expect_shell_back 0
trace_end
