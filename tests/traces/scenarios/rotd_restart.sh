#!/usr/bin/env bash
# The controller starts again in the middle of the rotator daemon's move: its drives stop, the
# poll on its way goes unanswered while it starts. The daemon waits out the poll, ends the move
# (it stops the drives and says why in its log) and reads the position again: the rotator answers
# (p) where the dish stopped, short of the target, and the state (s) is idle. (A second move
# is left out: its jogs are timed by the rate the daemon measured, to the millisecond, which a
# replay's timing does not give back exactly.)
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
target_az=$(awk -v a="$az" 'BEGIN { printf "%.2f", a + 10 }')
target_el=$(awk -v e="$el" 'BEGIN { printf "%.2f", e + 6 }')
[[ $(rotator_ask "P $target_az $target_el") == "RPRT 0" ]] || fail "P was refused"
[[ $TRACE_MODE == record ]] && sleep 1
mark_answer moving rotator_ask s

# Two seconds deaf: less than the daemon waits for an answer, so that its stop is heard.
fault "restart 2000"
_move_end() { sed -n 's/^.*mx8krotd: \(move ended: .*\)$/\1/p' "$E2E_TMP/rotd.log" | tail -n 1; }
_move_ended() { [[ -n $(_move_end) ]]; }
wait_until "the daemon to end its move" _move_ended
mark_answer why _move_end

# The position rotctl reads, or what it says when the daemon has none at the moment (while it
# reads the position again after the move).
_position() {
    timeout 5 rotctl -m 2 -r "127.0.0.1:$ROTD_PORT" p 2>/dev/null | tr '\n' ' ' | sed 's/ $//'
}
# Settled: the same position twice, a second apart.
_settled() {
    local now
    now=$(_position)
    [[ $now =~ ^[0-9.]+\ [0-9.]+$ ]] || return 1
    [[ $now == "${TRACE_LAST_P:-}" ]] && return 0
    TRACE_LAST_P=$now
    sleep 1
    return 1
}
E2E_WAIT=30 wait_until "the dish to settle" _settled
mark_answer stopped _position
mark_answer state rotator_ask s
trace_end
