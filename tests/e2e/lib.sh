# shellcheck shell=bash disable=SC2016 # $VARIABLES in single quotes are typed as such
# The end-to-end harness: runs a program as a user does, from a shell in a tmux pane of 80 x 25,
# types keys into it and reads the screen back; runs mx8ksim on a pseudo-terminal beside it.
#
# Each scenario script sources this file and calls e2e_begin first. It gets its own tmux server
# (tmux -L, never the user's), its own temporary directory ($E2E_TMP) and a trap that stops the
# server, the simulator and every process they started, whichever way the script ends.
#
# Waiting is always polling with a time limit ($E2E_WAIT seconds, 5 unless set): the expected
# screen either appears, or the scenario fails and prints the screen it saw.
#
# Screen positions are counted from 1: row 1 is the top line, column 1 the leftmost.

set -euo pipefail
export LC_ALL=C.UTF-8 # so that ${text:offset:length} counts characters, not bytes
unset TMUX TMUX_PANE  # a test started from inside tmux must still not use that server

E2E_WAIT=${E2E_WAIT:-5}
E2E_LIMIT=${E2E_LIMIT:-90} # seconds for a whole scenario, less than ctest's time-out
E2E_PROMPT='e2e$ '
E2E_TMP=
E2E_SOCKET=
E2E_SIM_PID=
E2E_SIM_FD=
E2E_NAME=
E2E_WATCHDOG=
E2E_CLEANUPS=() # further functions the end runs, before the simulator is stopped

# ---------------------------------------------------------------------------------------------
# Start and end

# e2e_begin NAME: checks that tmux is there, makes the temporary directory, arms the trap.
e2e_begin() {
    E2E_NAME=$1
    if ! command -v tmux >/dev/null 2>&1; then
        echo "tmux is needed for the end-to-end tests: apt-get install tmux" >&2
        exit 1
    fi
    E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/mx8k-e2e-$E2E_NAME.XXXXXX")
    E2E_SOCKET="mx8k-e2e-$E2E_NAME-$$"
    trap _e2e_end EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    trap 'exit 129' HUP
    # A scenario that runs too long ends itself, through the trap: ctest's own time-out would
    # kill it outright and leave its tmux server behind. The watchdog waits in a read, so that
    # it has no child to leave behind when it is killed.
    mkfifo "$E2E_TMP/watchdog"
    {
        read -r -t "$E2E_LIMIT" <>"$E2E_TMP/watchdog" ||
            echo "FAIL ($E2E_NAME): the scenario took more than ${E2E_LIMIT}s" >&2
        kill -TERM $$
    } &
    E2E_WATCHDOG=$!
}

# need_program VAR: the program path handed over in the environment variable VAR (made absolute,
# since the programs run in directories of their own).
need_program() {
    local var=$1
    [[ -n ${!var:-} && -x ${!var} ]] || {
        echo "$E2E_NAME: \$$var does not name a program (the test is run by ctest)" >&2
        exit 1
    }
    export "$var=$(realpath "${!var}")"
}

_e2e_end() {
    local status=$?
    trap - EXIT INT TERM HUP
    set +e
    [[ -n $E2E_WATCHDOG ]] && kill "$E2E_WATCHDOG" 2>/dev/null
    session_stop
    local cleanup
    for cleanup in "${E2E_CLEANUPS[@]}"; do "$cleanup"; done
    sim_stop
    if ((status != 0)) && [[ -s $E2E_TMP/sim.log ]]; then
        echo "--- the simulator's log (last lines) ---"
        tail -n 20 "$E2E_TMP/sim.log"
    fi
    if ((status != 0)) && [[ -s $E2E_TMP/sim.err ]]; then
        echo "--- the simulator's standard error ---"
        cat "$E2E_TMP/sim.err"
    fi
    [[ -n $E2E_TMP && -d $E2E_TMP ]] && rm -rf "$E2E_TMP"
    exit "$status"
}

# fail MESSAGE: the scenario fails; the screen it saw last is printed with it.
fail() {
    echo "FAIL ($E2E_NAME): $*" >&2
    if _session_alive; then
        echo "--- the screen ---" >&2
        _show_screen >&2
    fi
    exit 1
}

# ---------------------------------------------------------------------------------------------
# The tmux session

_tmux() { tmux -L "$E2E_SOCKET" "$@"; }

_session_alive() { [[ -n $E2E_SOCKET ]] && _tmux has-session -t e2e 2>/dev/null; }

# session_start DIR: a shell (bash, no start-up files, prompt "e2e$ ") in a pane of 80 x 25 with
# TERM=xterm-256color and the C.UTF-8 locale, in the working directory DIR; returns at its
# first prompt. $HOME is a directory of the test's own; the shell has the test's environment
# (the program paths among it) and $E2E_TMP and $E2E_LINK (start the simulator first).
session_start() {
    local dir=$1
    mkdir -p "$E2E_TMP/home"
    printf '%s\n' 'set -g default-terminal xterm-256color' 'set -g exit-empty on' \
        >"$E2E_TMP/tmux.conf"
    _tmux -f "$E2E_TMP/tmux.conf" new-session -d -s e2e -x 80 -y 25 -c "$dir" \
        env TERM=xterm-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 HOME="$E2E_TMP/home" \
        HISTFILE=/dev/null PS1="$E2E_PROMPT" E2E_TMP="$E2E_TMP" E2E_LINK="${E2E_LINK:-}" \
        bash --norc --noprofile -i
    local size
    size=$(_tmux display-message -p -t e2e '#{pane_width}x#{pane_height}')
    [[ $size == 80x25 ]] || fail "the pane is $size, not 80x25"
    expect_at 1 1 "$E2E_PROMPT"
}

# session_stop: stops the tmux server and whatever still runs in its pane (the shell and the
# programs it started): a hang-up first, then, after a short grace, a kill.
session_stop() {
    [[ -n $E2E_SOCKET ]] || return 0
    local pids=() pid
    if _session_alive; then
        for pid in $(_tmux list-panes -a -F '#{pane_pid}' 2>/dev/null); do
            pids+=("$pid")
            mapfile -t -O "${#pids[@]}" pids < <(_descendants "$pid")
        done
    fi
    _tmux kill-server 2>/dev/null || true
    if ((${#pids[@]})); then
        _wait_pids_gone 2 "${pids[@]}" || kill -KILL "${pids[@]}" 2>/dev/null || true
    fi
    E2E_SOCKET=
}

# The processes below PID, read from /proc (no ps needed).
_descendants() {
    local -A parent_of=()
    local stat rest pid
    local -a f
    for stat in /proc/[0-9]*/stat; do
        { read -r rest <"$stat"; } 2>/dev/null || continue
        pid=${rest%% *}
        rest=${rest##*) } # after the command name, which may hold spaces: state, ppid, ...
        read -r -a f <<<"$rest"
        parent_of[$pid]=${f[1]}
    done
    local -a todo=("$1")
    while ((${#todo[@]})); do
        local p=${todo[0]}
        todo=("${todo[@]:1}")
        for pid in "${!parent_of[@]}"; do
            if [[ ${parent_of[$pid]} == "$p" ]]; then
                echo "$pid"
                todo+=("$pid")
            fi
        done
    done
}

# _wait_pids_gone SECONDS PID...: true when all are gone in time.
_wait_pids_gone() {
    local limit=$1 pid
    shift
    local end=$((${EPOCHREALTIME/./} + limit * 1000000))
    while :; do
        local alive=0
        for pid in "$@"; do kill -0 "$pid" 2>/dev/null && alive=1; done
        ((alive)) || return 0
        ((${EPOCHREALTIME/./} < end)) || return 1
        sleep 0.05
    done
}

# type_text TEXT: types TEXT literally (no key names, no Enter).
type_text() { _tmux send-keys -t e2e -l -- "$1"; }

# press KEY...: presses named keys: Enter, Escape, Space, Up, Down, Left, Right, BSpace, C-c ...
press() { _tmux send-keys -t e2e -- "$@"; }

# run_line TEXT: types a line and presses Enter.
run_line() {
    type_text "$1"
    press Enter
}

# ---------------------------------------------------------------------------------------------
# Reading the screen

# screen: the 25 rows of the pane, each padded to 80 columns.
screen() {
    local line
    # padded by characters (printf would count the bytes of the box characters)
    _tmux capture-pane -p -t e2e | while IFS= read -r line; do
        printf '%s%*s\n' "$line" $((80 - ${#line})) ''
    done
}

# screen_row R: row R of the pane, padded to 80 columns.
screen_row() { screen | sed -n "${1}p"; }

# cells R C N: the N cells of row R from column C.
cells() {
    local line
    line=$(screen_row "$1")
    printf '%s' "${line:$(($2 - 1)):$3}"
}

# row_of TEXT: the number of the first row that starts with TEXT, 0 when none does.
row_of() { screen | awk -v t="$1" 'index($0, t) == 1 && !n { n = NR } END { print n + 0 }'; }

_show_screen() {
    echo "    ....+....1....+....2....+....3....+....4....+....5....+....6....+....7....+....8"
    local n=0 line
    while IFS= read -r line; do
        n=$((n + 1))
        printf '%2d |%s|\n' "$n" "$line"
    done < <(screen)
}

# wait_until DESCRIPTION COMMAND...: runs COMMAND until it succeeds, or fails the scenario
# after $E2E_WAIT seconds.
wait_until() {
    local what=$1
    shift
    local end=$((${EPOCHREALTIME/./} + ${E2E_WAIT%.*} * 1000000))
    until "$@"; do
        ((${EPOCHREALTIME/./} < end)) || fail "waited ${E2E_WAIT}s for $what"
        sleep 0.05
    done
}

_text_at() { [[ $(cells "$1" "$2" "${#3}") == "$3" ]]; }
_on_screen() { [[ $(screen) == *"$1"* ]]; }
_off_screen() { ! _on_screen "$1"; }
_row_matches() { [[ $(screen_row "$1") =~ $2 ]]; }
_row_is() { [[ $(screen_row "$1" | sed -e 's/ *$//') == "${2%"${2##*[! ]}"}" ]]; }

# expect_at R C TEXT: waits until TEXT stands at row R from column C.
expect_at() { wait_until "\"$3\" at row $1, column $2" _text_at "$@"; }

# expect_text TEXT: waits until TEXT is somewhere on the screen; expect_gone: until it is not.
expect_text() { wait_until "\"$1\" on the screen" _on_screen "$1"; }
expect_gone() { wait_until "\"$1\" to leave the screen" _off_screen "$1"; }

# expect_line R TEXT: waits until row R holds TEXT from column 1 and nothing after it.
expect_line() { wait_until "row $1 to be \"$2\"" _row_is "$@"; }

# expect_row R REGEX: waits until row R (80 columns, padded) matches the extended REGEX.
expect_row() { wait_until "row $1 to match /$2/" _row_matches "$@"; }

# expect_blank R C N: waits until the N cells of row R from column C are spaces.
expect_blank() {
    local spaces
    printf -v spaces '%*s' "$3" ''
    wait_until "$3 blank cells at row $1, column $2" _text_at "$1" "$2" "$spaces"
}

# colours_at R C: the colours of one cell as "fg=N bg=N" (256-colour numbers, 0-15 for the
# basic and bright colours, "d" for the terminal's default) and " blink" when it blinks.
colours_at() {
    local capture line before
    capture=$(_tmux capture-pane -p -e -t e2e)
    line=$(sed -n "${1}p" <<<"$capture")
    # tmux writes each colour change once, where it happens: the rows above set the colours the
    # row starts with.
    before=$(sed -n "1,$(($1 - 1))p" <<<"$capture" | grep -oE $'\e\\[[0-9;:]*m' | tr -d '\n')
    _sgr_at "$before$line" "$2"
}

_sgr_at() {
    local line=$1 want=$2 i=0 col=0 fg=d bg=d blink=0 re=$'^\e\\[([0-9;:]*)m'
    while ((i < ${#line})); do
        if [[ ${line:i} =~ $re ]]; then
            local -a p
            IFS=';:' read -r -a p <<<"${BASH_REMATCH[1]:-0}"
            local k=0
            while ((k < ${#p[@]})); do
                local v=$((10#${p[k]:-0}))
                case $v in
                    0) fg=d bg=d blink=0 ;;
                    5 | 6) blink=1 ;;
                    25) blink=0 ;;
                    3[0-7]) fg=$((v - 30)) ;;
                    9[0-7]) fg=$((v - 90 + 8)) ;;
                    39) fg=d ;;
                    4[0-7]) bg=$((v - 40)) ;;
                    10[0-7]) bg=$((v - 100 + 8)) ;;
                    49) bg=d ;;
                    38 | 48)
                        local c=d
                        if [[ ${p[k + 1]:-} == 5 ]]; then
                            c=$((10#${p[k + 2]:-0}))
                            k=$((k + 2))
                        elif [[ ${p[k + 1]:-} == 2 ]]; then
                            c="${p[k + 2]:-0},${p[k + 3]:-0},${p[k + 4]:-0}"
                            k=$((k + 4))
                        fi
                        if ((v == 38)); then fg=$c; else bg=$c; fi
                        ;;
                esac
                k=$((k + 1))
            done
            i=$((i + ${#BASH_REMATCH[0]}))
            continue
        fi
        col=$((col + 1))
        if ((col == want)); then
            printf 'fg=%s bg=%s%s' "$fg" "$bg" "$( ((blink)) && echo ' blink')"
            return 0
        fi
        i=$((i + 1))
    done
    printf 'fg=d bg=d' # beyond the text: the default colours
}

# attrs_at R C: the attributes of one cell, as words among "bold dim underline blink reverse"
# ("plain" for none), for terminals that show the panel without colours.
attrs_at() {
    local capture line before i=0 col=0 want=$2 re=$'^\e\\[([0-9;:]*)m'
    local -A on=()
    capture=$(_tmux capture-pane -p -e -t e2e)
    line=$(sed -n "${1}p" <<<"$capture")
    before=$(sed -n "1,$(($1 - 1))p" <<<"$capture" | grep -oE $'\e\\[[0-9;:]*m' | tr -d '\n')
    line=$before$line
    while ((i < ${#line})); do
        if [[ ${line:i} =~ $re ]]; then
            local -a p
            IFS=';:' read -r -a p <<<"${BASH_REMATCH[1]:-0}"
            local v
            for v in "${p[@]:-0}"; do
                case $((10#${v:-0})) in
                    0) on=() ;;
                    1) on[bold]=1 ;;
                    2) on[dim]=1 ;;
                    4) on[underline]=1 ;;
                    5) on[blink]=1 ;;
                    7) on[reverse]=1 ;;
                    22) unset 'on[bold]' 'on[dim]' ;;
                    24) unset 'on[underline]' ;;
                    25) unset 'on[blink]' ;;
                    27) unset 'on[reverse]' ;;
                esac
            done
            i=$((i + ${#BASH_REMATCH[0]}))
            continue
        fi
        col=$((col + 1))
        if ((col == want)); then break; fi
        i=$((i + 1))
    done
    local words=() a
    for a in bold dim underline blink reverse; do [[ -n ${on[$a]:-} ]] && words+=("$a"); done
    ((${#words[@]})) || words=(plain)
    echo "${words[*]}"
}

_attrs_are() { [[ $(attrs_at "$1" "$2") == "$3" ]]; }

# expect_attrs R C "WORDS": waits until the cell shows these attributes (see attrs_at).
expect_attrs() { wait_until "attributes \"$3\" at row $1, column $2" _attrs_are "$@"; }

# shellcheck disable=SC2053 # the colours are a pattern
_colours_are() { [[ $(colours_at "$1" "$2") == $3 ]]; }

# expect_colours R C "fg=N bg=N[ blink]": waits until the cell has these colours; a pattern, so
# that "fg=* bg=7" stands for any foreground (the terminal may draw a blank cell in its default
# foreground) and no blinking.
expect_colours() { wait_until "colours \"$3\" at row $1, column $2" _colours_are "$@"; }

# ---------------------------------------------------------------------------------------------
# The shell around the program

# start_program COMMAND: records `stty -a`, types COMMAND at the prompt, keeps the pane as it
# then is (in $E2E_BEFORE) and presses Enter.
start_program() {
    rm -f "$E2E_TMP/stty.before"
    run_line 'stty -a >"$E2E_TMP/stty.before"'
    wait_until "stty to run" _stty_done before
    type_text "$1"
    wait_until "the command line to show" _typed "$1"
    E2E_BEFORE=$(screen | sed -e 's/ *$//')
    press Enter
}

_stty_done() { [[ -s $E2E_TMP/stty.$1 ]] && _last_row_is_prompt; }

_typed() { [[ $(_tmux capture-pane -p -J -t e2e) == *"$1"* ]]; }

_shell_back() {
    # the rows that were there before, then the new prompt, then nothing
    [[ $(screen | sed -e 's/ *$//') == "$E2E_BEFORE"$'\n'"${E2E_PROMPT% }" ]]
}

_last_row_is_prompt() {
    [[ $(screen | sed -e 's/ *$//' | grep -v '^$' | tail -n 1) == "${E2E_PROMPT% }" ]]
}

# _after_program STATUS: at the shell's prompt after the program: its exit status must be
# STATUS and `stty -a` must give what it gave before the program.
_after_program() {
    rm -f "$E2E_TMP/status" "$E2E_TMP/stty.after"
    run_line 'echo $? >"$E2E_TMP/status"; stty -a >"$E2E_TMP/stty.after"'
    wait_until "the exit status" _stty_done after
    local status
    status=$(<"$E2E_TMP/status")
    [[ $status == "$1" ]] || fail "the program ended with status $status, not $1"
    diff -u "$E2E_TMP/stty.before" "$E2E_TMP/stty.after" >&2 ||
        fail "the terminal's settings (stty -a) differ after the program"
}

# expect_program_end [STATUS]: the program has ended (the shell's prompt is the last row), with
# exit status STATUS (0 unless given) and the terminal's settings as before.
expect_program_end() {
    wait_until "the shell's prompt after the program" _last_row_is_prompt
    _after_program "${1:-0}"
}

# expect_shell_back [STATUS]: as expect_program_end, and the pane shows just what it showed
# before the program started, with the shell's next prompt under it.
expect_shell_back() {
    wait_until "the shell's prompt under the pane as it was before the program" _shell_back
    _after_program "${1:-0}"
}

# ---------------------------------------------------------------------------------------------
# The simulator

# sim_start [OPTION...]: mx8ksim on a pseudo-terminal linked from $E2E_LINK, logging to
# $E2E_SIM_LOG, with fault commands from a fifo (sim_command); returns once the link is there.
sim_start() {
    need_program MX8KSIM
    E2E_LINK=$E2E_TMP/line
    E2E_SIM_LOG=$E2E_TMP/sim.log
    [[ -p $E2E_TMP/sim.in ]] || mkfifo "$E2E_TMP/sim.in" # there already when started again
    "$MX8KSIM" --link "$E2E_LINK" --log "$E2E_SIM_LOG" "$@" \
        <"$E2E_TMP/sim.in" >"$E2E_TMP/sim.out" 2>"$E2E_TMP/sim.err" &
    E2E_SIM_PID=$!
    exec {E2E_SIM_FD}>"$E2E_TMP/sim.in"
    wait_until "mx8ksim to make $E2E_LINK" _sim_ready
}

_sim_ready() {
    kill -0 "$E2E_SIM_PID" 2>/dev/null || {
        cat "$E2E_TMP/sim.err" >&2
        fail "mx8ksim ended at its start"
    }
    [[ -L $E2E_LINK && -s $E2E_TMP/sim.out ]]
}

# sim_command LINE: one fault command on the simulator's standard input; returns when the
# simulator has answered it (every command prints a line).
sim_command() {
    local before
    before=$(wc -l <"$E2E_TMP/sim.out")
    printf '%s\n' "$1" >&"$E2E_SIM_FD"
    wait_until "mx8ksim to take \"$1\"" _sim_out_grew "$before"
}
_sim_out_grew() { (($(wc -l <"$E2E_TMP/sim.out") > $1)); }

# sim_stop: ends the simulator by the end of its input, or by SIGTERM, or SIGKILL.
sim_stop() {
    [[ -n $E2E_SIM_PID ]] || return 0
    [[ -n $E2E_SIM_FD ]] && exec {E2E_SIM_FD}>&-
    E2E_SIM_FD=
    if ! _wait_pids_gone 2 "$E2E_SIM_PID"; then
        kill -TERM "$E2E_SIM_PID" 2>/dev/null
        _wait_pids_gone 2 "$E2E_SIM_PID" || kill -KILL "$E2E_SIM_PID" 2>/dev/null
    fi
    wait "$E2E_SIM_PID" 2>/dev/null
    E2E_SIM_PID=
}

# sim_log_has DIRECTION HEX: true when the log holds a line "<ms> DIRECTION HEX" (HEX in upper
# case, bytes separated by single spaces).
sim_log_has() { grep -qE "^[0-9]+ $1 $2\$" "$E2E_SIM_LOG" 2>/dev/null; }

# expect_sim_log DIRECTION HEX: waits until the simulator has logged those bytes.
expect_sim_log() { wait_until "mx8ksim to log $1 $2" sim_log_has "$1" "$2"; }

# hex_of TEXT: the bytes of TEXT as upper-case hex separated by spaces.
hex_of() { printf '%s' "$1" | od -An -tx1 -v | tr 'a-f' 'A-F' | xargs; }

# checksum "HEX HEX ...": the XOR of the bytes, as two upper-case hex digits.
checksum() {
    local x=0 b
    local -a bytes
    read -r -a bytes <<<"$*"
    for b in "${bytes[@]}"; do x=$((x ^ 16#$b)); done
    printf '%02X' "$x"
}

# program_pid: the id of the program that the pane's shell runs (its child); empty when none.
program_pid() {
    local shell
    shell=$(_tmux display-message -p -t e2e '#{pane_pid}' 2>/dev/null) || return 0
    local -a below
    mapfile -t below < <(_descendants "$shell")
    ((${#below[@]} == 0)) || echo "${below[0]}"
}

# processes_with TEXT: the ids of the processes whose command line holds TEXT (not this shell's).
processes_with() {
    local cmdline pid args
    for cmdline in /proc/[0-9]*/cmdline; do
        pid=${cmdline#/proc/}
        pid=${pid%/cmdline}
        [[ $pid != "$$" && $pid != "$BASHPID" ]] || continue
        args=$({ tr '\0' ' ' <"$cmdline"; } 2>/dev/null) || continue
        [[ $args == *"$1"* ]] && echo "$pid"
    done
    return 0
}
