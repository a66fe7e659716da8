#!/usr/bin/env bash
# Installs the build tree into a fresh prefix and checks what a user gets.
#
# check_install.sh files BUILD_DIR VERSION PROGRAM...
#   the programs and their manual pages, the sample files in the form the control panel
#   reads, nothing else, and the same --version form from every program
# check_install.sh pages BUILD_DIR VERSION PROGRAM...
#   every manual page renders without a warning (groff, else mandoc); exits 77 (skipped)
#   when neither is installed
set -uo pipefail

mode=$1
build_dir=$2
version=$3
shift 3
programs=("$@")

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

check_files() {
    # Exactly the expected files, so that a library, a header or a test helper installed by
    # mistake shows up here (and in the Debian package) at once.
    local expected=() p
    for p in "${programs[@]}"; do
        expected+=("bin/$p" "share/man/man1/$p.1.gz")
    done
    expected+=(share/mx8k/Message.txt share/mx8k/README.md share/mx8k/mx8kcfg.tab
        share/mx8k/satellites.txt share/mx8k/elements.tle share/mx8k/inclined-geo.tle
        share/doc/mx8k/copyright share/doc/mx8k/changelog.gz)
    for p in "${programs[@]}"; do
        [ "$p" = mx8krotd ] && expected+=("lib/systemd/system/mx8krotd@.service")
    done
    diff <(printf '%s\n' "${expected[@]}" | sort) \
        <(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$work/files.diff" ||
        fail "installed files differ from the expected ones (< missing, > unexpected):
$(cat "$work/files.diff")"

    local out status
    for p in "${programs[@]}"; do
        if [ ! -x "$prefix/bin/$p" ]; then
            fail "bin/$p is missing or not executable"
            continue
        fi
        out=$("$prefix/bin/$p" --version </dev/null 2>&1)
        status=$?
        [ "$status" -eq 0 ] || fail "$p --version exited with $status"
        [ "$out" = "$p (mx8k) $version" ] ||
            fail "$p --version printed \"$out\", not \"$p (mx8k) $version\""
    done

    # The daemon's unit starts the program where it was installed.
    local unit=$prefix/lib/systemd/system/mx8krotd@.service
    if [ -f "$unit" ]; then
        grep -qx "ExecStart=$prefix/bin/mx8krotd \$MX8KROTD_OPTS" "$unit" ||
            fail "mx8krotd@.service does not start $prefix/bin/mx8krotd: $(grep ExecStart "$unit")"
    fi

    # The title and the NAME line that apropos and whatis index.
    for p in "${programs[@]}"; do
        [ -f "$prefix/share/man/man1/$p.1.gz" ] || continue
        if ! gzip -dc "$prefix/share/man/man1/$p.1.gz" >"$work/$p.1"; then
            fail "$p.1.gz is not a gzip file"
            continue
        fi
        grep -q "^\\.TH ${p^^} 1 " "$work/$p.1" || fail "$p.1 has no .TH line for ${p^^}(1)"
        grep -A1 -x '\.SH NAME' "$work/$p.1" | grep -q "^$p \\\\- ." ||
            fail "$p.1: the NAME section is not \"$p \\- summary\""
    done

    # The control panel's files are DOS text: CR LF at the end of every line.
    local share=$prefix/share/mx8k
    if [ -f "$share/mx8kcfg.tab" ]; then
        # A first value other than -1 makes the first start ask for the settings.
        printf '0,"1","2400","49","0100"\r\n' | cmp -s - "$share/mx8kcfg.tab" ||
            fail "mx8kcfg.tab is not the one line 0,\"1\",\"2400\",\"49\",\"0100\" with CR LF"
    fi
    local msg=$share/Message.txt lines
    if [ -f "$msg" ]; then
        lines=$(awk 'END { print NR }' "$msg")
        if [ "$lines" -lt 1 ] || [ "$lines" -gt 5 ]; then
            fail "Message.txt has $lines lines, not 1 to 5"
        fi
        [ "$(tail -c 2 "$msg" | od -An -tx1 | tr -d ' \n')" = 0d0a ] ||
            fail "Message.txt does not end with CR LF"
        LC_ALL=C awk '
            !/\r$/ { print "line " NR " does not end with CR LF" }
            { sub(/\r$/, "") }
            /[^ -~]/ { print "line " NR " holds a character that is not printable ASCII" }
            length($0) >= 72 { print "line " NR " is " length($0) " characters long (72 or more)" }
            /,/ && !/^ *"[^"]*" *$/ { print "line " NR " has a comma outside double quotes" }
        ' "$msg" >"$work/message.faults"
        [ ! -s "$work/message.faults" ] || fail "Message.txt: $(cat "$work/message.faults")"
    fi
    [ "$failures" -ne 0 ] || echo "installed ${programs[*]}, their manual pages and the samples"
}

check_pages() {
    local p
    for p in "${programs[@]}"; do
        if ! gzip -dc "$prefix/share/man/man1/$p.1.gz" >"$work/$p.1"; then
            fail "$p.1.gz is missing or not a gzip file"
            continue
        fi
        case $renderer in
        groff) groff -man -Tutf8 -ww -z "$work/$p.1" >"$work/$p.warnings" 2>&1 ||
            fail "groff failed on $p.1" ;;
        mandoc) mandoc -T lint -W warning "$work/$p.1" >"$work/$p.warnings" 2>&1 ;;
        esac
        [ ! -s "$work/$p.warnings" ] || fail "$p.1 renders with warnings:
$(cat "$work/$p.warnings")"
    done
    [ "$failures" -ne 0 ] || echo "the manual pages of ${programs[*]} render without warnings ($renderer)"
}

case $mode in
files) ;;
pages)
    if command -v groff >/dev/null; then
        renderer=groff
    elif command -v mandoc >/dev/null; then
        renderer=mandoc
    else
        echo "SKIP: neither groff nor mandoc is installed: the manual pages are not rendered"
        exit 77
    fi
    ;;
*)
    echo "usage: check_install.sh files|pages BUILD_DIR VERSION PROGRAM..." >&2
    exit 2
    ;;
esac

work=$(mktemp -d "${TMPDIR:-/tmp}/mx8k-install.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
prefix=$work/usr
if ! cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    echo "FAIL: cmake --install"
    exit 1
fi

if [ "$mode" = files ]; then check_files; else check_pages; fi
if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
