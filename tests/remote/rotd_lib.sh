# shellcheck shell=bash
# What the scenarios beside the rotator daemon share: mx8krotd in the station's directory on
# the simulator's line, on ports the system chooses (its rotator port in $ROTD_PORT, its frame
# port in $ROTD_FRAME_PORT), stopped with the scenario; Hamlib's rotctl to ask it. Sourced
# after tests/e2e/lib.sh, with $E2E_STATION and the simulator there.

need_program MX8KROTD
if ! command -v rotctl >/dev/null 2>&1; then
    echo "rotctl is needed beside the daemon: apt-get install libhamlib-utils" >&2
    exit 1
fi

E2E_ROTD_PID=
ROTD_PORT=
ROTD_FRAME_PORT=
E2E_CLEANUPS+=(rotd_stop)

# site_file: $E2E_STATION/mx8k.site for a dish whose two sightings are the simulator's TELSTAR
# 11 (counts 43500, 9045) and ASTRA 1 (30052, 15854), at 50 N 9 E.
site_file() {
    printf '%s\n' "latitude = 50.00" "longitude = 9.00" \
        "sat1_longitude = 19.2" "sat1_azimuth_count = 30052" "sat1_elevation_count = 15854" \
        "sat2_longitude = -15.0" "sat2_azimuth_count = 43500" "sat2_elevation_count = 9045" \
        >"$E2E_STATION/mx8k.site"
}

_rotd_port() { sed -n "s/^.*mx8krotd: $1 127\.0\.0\.1:\([0-9]*\)$/\1/p" "$E2E_TMP/rotd.log"; }
_rotd_up() {
    kill -0 "$E2E_ROTD_PID" 2>/dev/null || {
        cat "$E2E_TMP/rotd.log" >&2
        fail "mx8krotd ended at its start"
    }
    [[ -n $(_rotd_port "listening on") && -n $(_rotd_port "controller frames on") ]] &&
        grep -q "mx8krotd: port 1 open" "$E2E_TMP/rotd.log"
}

_rotd_has_position() { [[ $(rotator_ask p) =~ ^[0-9.]+$ ]]; }

# rotd_start: the daemon in $E2E_STATION, port 1 being the simulator's link; returns once its
# first poll has been answered.
rotd_start() {
    (cd "$E2E_STATION" && MX8K_COM1=$E2E_LINK MX8K_COM2=$E2E_TMP/no-com2 exec "$MX8KROTD" \
        --listen 127.0.0.1:0 --frame-port 127.0.0.1:0) 2>"$E2E_TMP/rotd.log" &
    E2E_ROTD_PID=$!
    wait_until "mx8krotd to listen" _rotd_up
    ROTD_PORT=$(_rotd_port "listening on")
    # shellcheck disable=SC2034 # for the scenarios
    ROTD_FRAME_PORT=$(_rotd_port "controller frames on")
    wait_until "mx8krotd's first position" _rotd_has_position
}

rotd_stop() {
    [[ -n $E2E_ROTD_PID ]] || return 0
    kill -TERM "$E2E_ROTD_PID" 2>/dev/null
    _wait_pids_gone 3 "$E2E_ROTD_PID" || kill -KILL "$E2E_ROTD_PID" 2>/dev/null
    wait "$E2E_ROTD_PID" 2>/dev/null || true # its status is that of the signal
    E2E_ROTD_PID=
    if [[ -s $E2E_TMP/rotd.log ]] && ! grep -q "ended by signal" "$E2E_TMP/rotd.log"; then
        echo "--- mx8krotd's log ---"
        cat "$E2E_TMP/rotd.log"
    fi
}

# rotctl_p: the position rotctl reads from the daemon, "AZ EL" on one line; fails the scenario
# when rotctl does not get one.
rotctl_p() {
    local out
    out=$(timeout 5 rotctl -m 2 -r "127.0.0.1:$ROTD_PORT" p 2>&1) ||
        fail "rotctl p failed: $out"
    [[ $out =~ ^([0-9.]+)$'\n'([0-9.]+)$ ]] || fail "rotctl p gave \"$out\""
    echo "${BASH_REMATCH[1]} ${BASH_REMATCH[2]}"
}

# rotator_ask LINE: one command on the rotator port, its first line of answer.
rotator_ask() {
    local fd answer
    exec {fd}<>"/dev/tcp/127.0.0.1/$ROTD_PORT"
    printf '%s\n' "$1" >&"$fd"
    read -r -t 5 answer <&"$fd" || answer=
    exec {fd}>&-
    echo "$answer"
}

_rotd_log_has() { grep -qF -- "$1" "$E2E_TMP/rotd.log"; }
# expect_rotd_log TEXT: waits until the daemon has logged TEXT.
expect_rotd_log() { wait_until "mx8krotd to log \"$1\"" _rotd_log_has "$1"; }
