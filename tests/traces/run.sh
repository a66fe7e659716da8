#!/usr/bin/env bash
# The trace corpus: every tests/traces/NAME.trace replayed by mx8ksim to the program its
# NAME.chk names, through the scenario that recorded it; each divergence is reported with the
# trace, the step and the difference. Run by ctest (the programs' paths in CTLPANEL, CMDTERM,
# MX8KROTD, MX8KSIM); `run.sh NAME...` replays only those.
set -uo pipefail
here=$(cd "${BASH_SOURCE[0]%/*}" && pwd)
top=$(cd "$here/../.." && pwd)
dir=${TRACES_DIR:-$here} # another folder of traces (the runner's own test)
export MX8K_NO_BUILTIN_PORTS=1

names=("$@")
if ((${#names[@]} == 0)); then
    for trace in "$dir"/*.trace; do
        [[ -e $trace ]] || continue
        name=${trace##*/}
        names+=("${name%.trace}")
    done
fi
((${#names[@]})) || {
    echo "no traces in $dir" >&2
    exit 1
}

failed=()
for name in "${names[@]}"; do
    chk=$dir/$name.chk
    if [[ ! -f $dir/$name.trace || ! -f $chk ]]; then
        echo "FAIL trace $name: $name.trace and $name.chk go together" >&2
        failed+=("$name")
        continue
    fi
    read -r -a driver <<<"$(sed -n 's/^driver //p' "$chk" | head -n 1)"
    if ((${#driver[@]} == 0)) || [[ ! -f $top/${driver[0]} ]]; then
        echo "FAIL trace $name: $name.chk names no scenario (a \"driver\" line)" >&2
        failed+=("$name")
        continue
    fi
    if (cd "$top" && TRACE_MODE=replay TRACE_NAME=$name TRACE_FILE=$dir/$name.trace \
        TRACE_CHK=$chk bash "${driver[@]}"); then
        echo "ok   trace $name"
    else
        echo "FAIL trace $name (replayed from $name.trace by ${driver[*]})" >&2
        failed+=("$name")
    fi
done
if ((${#failed[@]})); then
    echo "${#failed[@]} of ${#names[@]} traces failed: ${failed[*]}" >&2
    exit 1
fi
echo "all ${#names[@]} traces replayed as recorded"
