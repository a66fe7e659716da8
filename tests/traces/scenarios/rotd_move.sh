#!/usr/bin/env bash
# The rotator daemon's closed-loop move: a rotator client asks for a position a few degrees
# away; the daemon jogs the dish there; the rotator answers (p) at the start and once the dish
# has settled, and the daemon's state (s) on the way and at the end (idle: an empty line).
# shellcheck source=tests/e2e/lib.sh
source "${BASH_SOURCE[0]%/*}/../../e2e/lib.sh" || exit 1
e2e_begin "trace-$TRACE_NAME"
# shellcheck source=tests/traces/lib.sh
source "${BASH_SOURCE[0]%/*}/../lib.sh"
# shellcheck source=tests/e2e/panel_lib.sh
source "${BASH_SOURCE[0]%/*}/../../e2e/panel_lib.sh"
# shellcheck source=tests/remote/rotd_lib.sh
source "${BASH_SOURCE[0]%/*}/../../remote/rotd_lib.sh"

trace_rotd_start

read -r az el <<<"$(rotctl_p)"
target_az=$(awk -v a="$az" 'BEGIN { printf "%.2f", a + 3 }')
target_el=$(awk -v e="$el" 'BEGIN { printf "%.2f", e + 2 }')
[[ $(rotator_ask "P $target_az $target_el") == "RPRT 0" ]] || fail "P was refused"
[[ $TRACE_MODE == record ]] && sleep 0.5
mark_answer moving rotator_ask s

# Settled: the same position twice, a second apart.
_settled() {
    local now
    now=$(rotctl_p)
    [[ $now == "${TRACE_LAST_P:-}" ]] && return 0
    TRACE_LAST_P=$now
    sleep 1
    return 1
}
E2E_WAIT=30 wait_until "the dish to settle" _settled
mark_answer arrived rotctl_p
mark_answer state rotator_ask s
trace_end
