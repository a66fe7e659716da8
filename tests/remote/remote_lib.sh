# shellcheck shell=bash
# What the remote scenarios share: Debian's ser2net in front of the simulator's line, run in
# the foreground on a YAML file of the scenario's own, on loopback ports that are free, and
# stopped with the scenario; the simulator on a raw TCP port of its own. Sourced after
# tests/e2e/lib.sh.

if ! command -v ser2net >/dev/null 2>&1; then
    echo "ser2net is needed for the remote scenarios: apt-get install ser2net" >&2
    exit 1
fi

E2E_SER2NET_PID=
E2E_SER2NET_YAML=
SER2NET_PORT=()
E2E_CLEANUPS+=(ser2net_stop)

# port_taken PORT: whether any TCP socket of this machine has PORT (in any state).
port_taken() {
    local hex
    printf -v hex ':%04X ' "$1"
    grep -q "$hex" /proc/net/tcp /proc/net/tcp6 2>/dev/null
}

# free_port: a loopback port no socket has now (others run tests beside this one: a port
# that is taken before ser2net listens on it is found out by ser2net_start, which tries again).
free_port() {
    local port
    for _ in $(seq 50); do
        port=$((20000 + RANDOM % 40000))
        port_taken "$port" || {
            echo "$port"
            return 0
        }
    done
    fail "no free TCP port found"
}

_listening() {
    local hex
    printf -v hex ':%04X 00000000:0000 0A ' "$1"
    grep -q "$hex" /proc/net/tcp 2>/dev/null
}

_ser2net_up() {
    kill -0 "$E2E_SER2NET_PID" 2>/dev/null || return 1
    local n
    for n in "${!SER2NET_PORT[@]}"; do _listening "${SER2NET_PORT[n]}" || return 1; done
}

# Starts ser2net on $E2E_SER2NET_YAML; false when it could not listen on every port.
_ser2net_run() {
    : >"$E2E_TMP/ser2net.log"
    ser2net -n -d -u -c "$E2E_SER2NET_YAML" >>"$E2E_TMP/ser2net.log" 2>&1 &
    E2E_SER2NET_PID=$!
    local end=$((${EPOCHREALTIME/./} + 5000000))
    until _ser2net_up; do
        if grep -q "Unable to startup" "$E2E_TMP/ser2net.log" ||
            ! kill -0 "$E2E_SER2NET_PID" 2>/dev/null ||
            ((${EPOCHREALTIME/./} > end)); then
            return 1
        fi
        sleep 0.05
    done
    ! grep -q "Unable to startup" "$E2E_TMP/ser2net.log"
}

# ser2net_start YAML: ser2net on the configuration YAML, where @PORT1@, @PORT2@ ... stand for
# free loopback ports (then in ${SER2NET_PORT[1]} ...); returns once it listens on all.
ser2net_start() {
    local attempt yaml n
    for attempt in 1 2 3 4 5; do
        yaml=$1
        SER2NET_PORT=()
        for n in 1 2 3 4; do
            if [[ $yaml == *"@PORT$n@"* ]]; then
                SER2NET_PORT[n]=$(free_port)
                yaml=${yaml//@PORT$n@/${SER2NET_PORT[n]}}
            fi
        done
        E2E_SER2NET_YAML=$E2E_TMP/ser2net.yaml
        printf '%s\n' "$yaml" >"$E2E_SER2NET_YAML"
        _ser2net_run && return 0
        ser2net_stop
    done
    cat "$E2E_TMP/ser2net.log" >&2
    fail "ser2net did not start on $E2E_SER2NET_YAML (attempt $attempt)"
}

# ser2net_restart: ser2net again, on the same configuration and ports.
ser2net_restart() {
    _ser2net_run || {
        cat "$E2E_TMP/ser2net.log" >&2
        fail "ser2net did not start again"
    }
}

# ser2net_kill: ser2net killed outright; its connections close under the program.
ser2net_kill() {
    [[ -n $E2E_SER2NET_PID ]] || return 0
    kill -KILL "$E2E_SER2NET_PID" 2>/dev/null
    wait "$E2E_SER2NET_PID" 2>/dev/null || true # its status is that of the signal
    E2E_SER2NET_PID=
}

ser2net_stop() {
    [[ -n $E2E_SER2NET_PID ]] || return 0
    kill -TERM "$E2E_SER2NET_PID" 2>/dev/null
    _wait_pids_gone 2 "$E2E_SER2NET_PID" || kill -KILL "$E2E_SER2NET_PID" 2>/dev/null
    wait "$E2E_SER2NET_PID" 2>/dev/null || true # its status is that of the signal
    E2E_SER2NET_PID=
}

# sim_start_tcp [OPTION...]: mx8ksim on a raw TCP port of its own (it takes a free one);
# its address in $E2E_SIM_ADDRESS ("127.0.0.1:PORT").
sim_start_tcp() {
    need_program MX8KSIM
    E2E_SIM_LOG=$E2E_TMP/sim.log
    "$MX8KSIM" --tcp 0 --no-stdin --log "$E2E_SIM_LOG" "$@" \
        >"$E2E_TMP/sim.out" 2>"$E2E_TMP/sim.err" &
    E2E_SIM_PID=$!
    wait_until "mx8ksim to listen" _sim_listens
    # shellcheck disable=SC2034 # for the scenarios
    E2E_SIM_ADDRESS=$(head -n 1 "$E2E_TMP/sim.out")
}
_sim_listens() {
    kill -0 "$E2E_SIM_PID" 2>/dev/null || {
        cat "$E2E_TMP/sim.err" >&2
        fail "mx8ksim ended at its start"
    }
    [[ -s $E2E_TMP/sim.out ]]
}

# expect_sim_error TEXT: waits until the simulator's standard error holds TEXT.
_sim_error_has() { grep -qF -- "$1" "$E2E_TMP/sim.err" 2>/dev/null; }
expect_sim_error() { wait_until "mx8ksim to say \"$1\"" _sim_error_has "$1"; }
