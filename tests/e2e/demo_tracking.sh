#!/usr/bin/env bash
# scripts/demo --tracking as a user runs it: the panel comes up on the daemon's frame port, ON
# LINE; its message window says where the web page and the rotator port are, and both answer;
# the daemon tracks the demonstration satellite; Exit ends the panel, the daemon and the
# simulator, and leaves nothing behind.
# shellcheck source=tests/e2e/lib.sh disable=SC2016 # $VARIABLES in single quotes are typed as such
source "${BASH_SOURCE[0]%/*}/lib.sh" || exit 1
e2e_begin demo_tracking
# shellcheck source=tests/e2e/panel_lib.sh
source "${BASH_SOURCE[0]%/*}/panel_lib.sh"
need_program DEMO
need_program MX8KROTD
if ! command -v rotctl >/dev/null 2>&1; then
    echo "rotctl is needed beside the daemon: apt-get install libhamlib-utils" >&2
    exit 1
fi
elements=${DEMO%/scripts/demo}/samples/inclined-geo.tle

demo_programs() { processes_with "$E2E_TMP/mx8k-demo."; processes_with "--track $elements"; }
_nothing_left() { [[ -z $(demo_programs) ]]; }

# http_get PORT PATH: the body of a GET on 127.0.0.1:PORT.
http_get() {
    local fd
    exec {fd}<>"/dev/tcp/127.0.0.1/$1"
    printf 'GET %s HTTP/1.0\r\nHost: 127.0.0.1:%s\r\n\r\n' "$2" "$1" >&"$fd"
    timeout 5 cat <&"$fd" | sed '1,/^\r$/d'
    exec {fd}>&-
}

mkdir "$E2E_TMP/work"
session_start "$E2E_TMP/work"
start_program 'TMPDIR=$E2E_TMP DEMO_PAUSE=0 "$DEMO" --tracking -- --baud 19200 --any-line'
E2E_WAIT=20 expect_main_screen
expect_text "Web page: http://127.0.0.1:"
row=$(row_of "│  Web page: http://127.0.0.1:")
[[ $(screen_row "$row") =~ Web\ page:\ http://127\.0\.0\.1:([0-9]+)/\ +rotator\ port:\ 127\.0\.0\.1:([0-9]+) ]] ||
    fail "the message window gives no page and rotator port: $(screen_row "$row")"
page_port=${BASH_REMATCH[1]}
rotator_port=${BASH_REMATCH[2]}

# The page and its state, with the controls on; rotctl on the rotator port.
[[ $(http_get "$page_port" /) == *"<svg id=\"sky\""* ]] || fail "no page at port $page_port"
state=$(http_get "$page_port" /api/state)
[[ $state == *'"control":true'* && $state == *'"online":true'* ]] ||
    fail "the page's state is not on line with controls: $state"
position=$(timeout 5 rotctl -m 2 -r "127.0.0.1:$rotator_port" p) || fail "rotctl p failed"
[[ $position =~ ^[0-9.]+$'\n'[0-9.]+$ ]] || fail "rotctl p gave \"$position\""

# The daemon follows the demonstration satellite.
log=$(find "$E2E_TMP" -maxdepth 4 -path "$E2E_TMP/mx8k-demo.*/station/mx8krotd/mx8krotd.log")
[[ -f $log ]] || fail "no log of the daemon in the demo's directory"
_tracking() { grep -q "program track of MX8K DEMO INCLINED GEO" "$log"; }
wait_until "the daemon to track the demonstration satellite" _tracking

# Exit: status 0, and neither the daemon nor the simulator is left running.
press E
expect_program_end 0
wait_until "the demo's programs to end" _nothing_left
left=$(find "$E2E_TMP" -maxdepth 1 -name 'mx8k-demo.*')
[[ -z $left ]] || fail "the demo left $left"
if (exec 3<>"/dev/tcp/127.0.0.1/$rotator_port") 2>/dev/null; then
    fail "the rotator port still answers after the demo"
fi
