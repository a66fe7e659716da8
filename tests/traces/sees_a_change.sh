#!/usr/bin/env bash
# The corpus fails when the program no longer does what a trace recorded: panel_nak's .chk with
# the pop-up's text changed, as if the panel had changed it, must fail with the trace, the step
# and the difference.
set -uo pipefail
here=$(cd "${BASH_SOURCE[0]%/*}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/mx8k-traces-change.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$here/panel_nak.trace" "$work/"
sed -e 's/ERROR:NAK Received /ERROR:NAK Refused  /' "$here/panel_nak.chk" >"$work/panel_nak.chk"
cmp -s "$here/panel_nak.chk" "$work/panel_nak.chk" && {
    echo "FAIL: the pop-up's text is not in panel_nak.chk any more" >&2
    exit 1
}
TRACES_DIR=$work bash "$here/run.sh" >"$work/out" 2>&1
status=$?
((status != 0)) || {
    echo "FAIL: the corpus passed a trace whose recorded screen the panel does not show" >&2
    exit 1
}
for want in 'trace panel_nak: step "answer" (mark 1): the screen is not the recorded one' \
    '-|│    Controller:  ON LINE                ││  ERROR:NAK Refused             │' \
    '+|│    Controller:  ON LINE                ││  ERROR:NAK Received            │' \
    '1 of 1 traces failed: panel_nak'; do
    grep -qF -- "$want" "$work/out" || {
        echo "FAIL: the corpus's message lacks: $want" >&2
        cat "$work/out" >&2
        exit 1
    }
done
echo "the corpus names the trace, the step and the difference"
