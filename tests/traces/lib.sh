# shellcheck shell=bash disable=SC2016 # $VARIABLES in single quotes are typed as such
# The trace scenarios: one script drives a program against the simulator twice over. Recorded
# (TRACE_MODE=record, by scripts/record-trace), the simulator is the model with its faults and
# the program traces its line to NAME.trace; each `mark` writes what the program shows then into
# NAME.chk. Replayed (TRACE_MODE=replay, by tests/traces/run.sh), the simulator answers from
# NAME.trace, the faults are in the recording already, and each `mark` waits until the program
# shows what NAME.chk holds; at the end the frames the program sent must be those recorded.
#
# Sourced after tests/e2e/lib.sh, with TRACE_NAME, TRACE_FILE (the .trace) and TRACE_CHK (the
# .chk) set. A program that keeps no trace of its own (cmdterm) is recorded by the simulator's
# --log instead: its scenario sets TRACE_SIDE=simulator first.

: "${TRACE_MODE:?record or replay}" "${TRACE_NAME:?}" "${TRACE_FILE:?}" "${TRACE_CHK:?}"
TRACE_STEPS=0
[[ $TRACE_MODE == replay ]] && E2E_WAIT=${TRACE_WAIT:-10}

# The trace the program writes: the recording itself, or one of the replay to compare with it.
if [[ $TRACE_MODE == record ]]; then
    rm -f "$TRACE_FILE" # a new file, which starts with the format's version
    export TRACE_PROGRAM_TRACE=$TRACE_FILE
    {
        echo "# $TRACE_NAME.chk: what the program did when $TRACE_NAME.trace was recorded."
        echo "# Written by scripts/record-trace; review it, and the diff when recorded again."
        echo "# \"mark\" is a step of the scenario with the screen then (\"|\" rows) or an answer"
        echo "# (\"=\"); \"frame\" the frames sent, each run of the same frame once."
        echo "driver ${TRACE_DRIVER:?the scenario script, from the top of the tree}"
    } >"$TRACE_CHK"
else
    export TRACE_PROGRAM_TRACE=$E2E_TMP/replayed.trace
fi

# trace_sim_start [MX8KSIM OPTION]...: the simulator, with these options, as the model or
# answering from the recording.
trace_sim_start() {
    if [[ $TRACE_MODE == record ]]; then
        sim_start "$@"
    else
        sim_start --replay "$TRACE_FILE" --on-divergence=exit "$@"
    fi
}

# trace_tcp_sim_start [MX8KSIM OPTION]...: as trace_sim_start, on a TCP port of 127.0.0.1 the
# simulator picks, which it names in E2E_SIM_ADDRESS (no link: a network port is no device).
trace_tcp_sim_start() {
    need_program MX8KSIM
    E2E_SIM_LOG=$E2E_TMP/sim.log
    [[ -p $E2E_TMP/sim.in ]] || mkfifo "$E2E_TMP/sim.in"
    local replay=()
    [[ $TRACE_MODE == record ]] || replay=(--replay "$TRACE_FILE" --on-divergence=exit)
    "$MX8KSIM" --tcp 127.0.0.1:0 --log "$E2E_SIM_LOG" "${replay[@]}" "$@" \
        <"$E2E_TMP/sim.in" >"$E2E_TMP/sim.out" 2>"$E2E_TMP/sim.err" &
    E2E_SIM_PID=$!
    # shellcheck disable=SC2034 # sim_command and sim_stop write and close it
    exec {E2E_SIM_FD}>"$E2E_TMP/sim.in"
    wait_until "mx8ksim to name its TCP port" _tcp_sim_ready
    # shellcheck disable=SC2034 # for the scenario
    E2E_SIM_ADDRESS=$(head -n 1 "$E2E_TMP/sim.out")
}

_tcp_sim_ready() {
    kill -0 "$E2E_SIM_PID" 2>/dev/null || {
        cat "$E2E_TMP/sim.err" >&2
        fail "mx8ksim ended at its start"
    }
    [[ -s $E2E_TMP/sim.out ]]
}

# fault COMMAND: a fault command for the simulator while recording; in the replay the
# recording has its effect already.
fault() {
    [[ $TRACE_MODE == record ]] || return 0
    sim_command "$1"
}

# The screen as a .chk holds it: each row after "|", its trailing blanks cut.
_picture() { screen | sed -e 's/ *$//' -e 's/^/|/'; }

# The lines of mark NAME in the .chk: its rows, or its answer.
_recorded() {
    awk -v name="$1" -v kind="$2" '
        $0 == "mark " name { on = 1; next }
        on && substr($0, 1, 1) == kind { print; next }
        on { exit }' "$TRACE_CHK"
}

_diverged() { grep -h "diverged" "$E2E_TMP/sim.err" 2>/dev/null || true; }

_mark_fail() {
    local what=$1 diff=$2 diverged
    diverged=$(_diverged)
    fail "trace $TRACE_NAME: step \"$TRACE_STEP\" (mark $TRACE_STEPS): $what" \
        $'\n'"$diff"${diverged:+$'\n'"the simulator: $diverged"}
}

_picture_is() { [[ $(_picture) == "$1" ]]; }

# mark NAME: the program's screen at this step.
mark() {
    TRACE_STEP=$1
    TRACE_STEPS=$((TRACE_STEPS + 1))
    if [[ $TRACE_MODE == record ]]; then
        sleep "${TRACE_SETTLE:-0.5}" # what is still on its way to the screen
        { echo "mark $1" && _picture; } >>"$TRACE_CHK"
        return 0
    fi
    local want
    want=$(_recorded "$1" '|')
    [[ -n $want ]] || fail "trace $TRACE_NAME: $TRACE_CHK has no mark \"$1\""
    local end=$((${EPOCHREALTIME/./} + ${E2E_WAIT%.*} * 1000000))
    until _picture_is "$want"; do
        if ((${EPOCHREALTIME/./} >= end)); then
            _mark_fail "the screen is not the recorded one (- recorded, + now)" \
                "$(diff -u <(echo "$want") <(_picture) | tail -n +3)"
        fi
        sleep 0.05
    done
    # The step takes as long as it did when recorded: a key pressed next comes at the same point
    # of the program's exchanges (a panel that polls after a jog takes no key meanwhile).
    sleep "${TRACE_SETTLE:-0.5}"
}

# mark_answer NAME COMMAND...: what COMMAND prints at this step (the daemon's answer to a
# rotator command, say); in the replay COMMAND is run again until it prints the same.
mark_answer() {
    TRACE_STEP=$1
    TRACE_STEPS=$((TRACE_STEPS + 1))
    shift
    local got
    if [[ $TRACE_MODE == record ]]; then
        got=$("$@")
        { echo "mark $TRACE_STEP" && echo "=$got"; } >>"$TRACE_CHK"
        return 0
    fi
    local want end=$((${EPOCHREALTIME/./} + ${E2E_WAIT%.*} * 1000000))
    want=$(_recorded "$TRACE_STEP" '=')
    [[ -n $want ]] || fail "trace $TRACE_NAME: $TRACE_CHK has no mark \"$TRACE_STEP\""
    until got="=$("$@")" && [[ $got == "$want" ]]; do
        if ((${EPOCHREALTIME/./} >= end)); then
            _mark_fail "the answer is \"${got#=}\", recorded \"${want#=}\"" ""
        fi
        sleep 0.1
    done
}

# The frames a program's trace holds ("TX (5) 02 31 ..."), or the simulator's log ("RX 02 31
# ...", a program that writes each frame at once), each run of the same frame once, with the
# command's name.
_frames() {
    awk 'BEGIN { split("Query_Id Query Auto Jog Polarization Query_Name Misc", names, " ") }
         $2 == "TX" && $3 ~ /^\(/ { $1 = ""; $2 = ""; $3 = ""; show(substr($0, 4)) }
         $2 == "RX" && $3 !~ /^\(/ { $1 = ""; $2 = ""; show(substr($0, 3)) }
         function show(f,  code, n) {
             split(f, b, " "); code = b[3]
             n = code ~ /^3[0-6]$/ ? names[substr(code, 2) + 1] : "?"
             if (f != last) print "frame " f " (" n ")"
             last = f
         }' "$1"
}

# The frames of a .chk list but the queries (Query_Id, Query, Query_Name).
_commands() { grep -vE '\((Query_Id|Query|Query_Name)\)$' || true; }

# trace_end: the recording's frames into the .chk; in the replay, the frames sent checked
# against them, and the simulator's word that nothing diverged.
trace_end() {
    if [[ $TRACE_MODE == record ]]; then
        [[ ${TRACE_SIDE:-program} == program ]] || cp "$E2E_SIM_LOG" "$TRACE_FILE"
        _frames "$TRACE_FILE" >>"$TRACE_CHK"
        return 0
    fi
    local diverged want got
    diverged=$(_diverged)
    [[ -z $diverged ]] || fail "trace $TRACE_NAME: the simulator: $diverged"
    want=$(grep '^frame ' "$TRACE_CHK")
    if [[ ${TRACE_SIDE:-program} == program ]]; then
        got=$(_frames "$TRACE_PROGRAM_TRACE")
    else
        got=$(_frames "$E2E_SIM_LOG")
    fi
    # Two programs on one line: where the one's polls fall between the other's frames is the
    # moment's; the commands and their order are compared.
    if [[ ${TRACE_FRAMES:-all} == commands ]]; then
        want=$(_commands <<<"$want")
        got=$(_commands <<<"$got")
    fi
    [[ $got == "$want" ]] || fail "trace $TRACE_NAME: the frames sent are not the recorded ones" \
        "(- recorded, + now):"$'\n'"$(diff -u <(echo "$want") <(echo "$got") | tail -n +3)"
    echo "trace $TRACE_NAME: $TRACE_STEPS marks as recorded, and the frames ($(wc -l <<<"$want") compared)"
}

# The start the daemon's scenarios share: the simulator with two stored satellites, the
# station, the daemon on the simulator's line with the trace on, and the rotator's first
# position marked (start).
trace_rotd_start() {
    sats_file "TELSTAR 11, 43500, 9045, H" "ASTRA 1, 30052, 15854, V"
    trace_sim_start --sats "$E2E_TMP/sats.txt" --baud 9600 --rate 2000
    station_dir '-1,"1","9600","49","0100"'
    site_file
    export MX8K_TRACE=$TRACE_PROGRAM_TRACE
    rotd_start
    unset MX8K_TRACE
    mark_answer start rotctl_p
}
