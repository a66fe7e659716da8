#!/usr/bin/env bash
# Installs the build tree into a fresh prefix and checks what a user gets: the programs, their
# manual pages (rendered without a warning), the sample files in the form the control panel
# reads, nothing else, and the same --version form from every program.
#
# check_install.sh BUILD_DIR VERSION PROGRAM...
set -uo pipefail

build_dir=$1
version=$2
shift 2
programs=("$@")

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

work=$(mktemp -d "${TMPDIR:-/tmp}/mx8k-install.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
prefix=$work/usr

if ! cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    echo "FAIL: cmake --install"
    exit 1
fi

# Exactly the expected files, so that a library, a header or a test helper installed by
# mistake shows up here (and in the Debian package) at once.
expected=()
for p in "${programs[@]}"; do
    expected+=("bin/$p" "share/man/man1/$p.1.gz")
done
expected+=(share/mx8k/Message.txt share/mx8k/README.md share/mx8k/mx8kcfg.tab
    share/mx8k/satellites.txt)
diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$prefix" && find . -type f -o -type l |
    sed 's|^\./||' | sort) >"$work/files.diff" ||
    fail "installed files differ from the expected ones (< missing, > unexpected):
$(cat "$work/files.diff")"

for p in "${programs[@]}"; do
    exe=$prefix/bin/$p
    if [ ! -x "$exe" ]; then
        fail "$exe is missing or not executable"
        continue
    fi
    out=$("$exe" --version </dev/null 2>&1)
    status=$?
    [ "$status" -eq 0 ] || fail "$p --version exited with $status"
    [ "$out" = "$p (mx8k) $version" ] || fail "$p --version printed \"$out\", not \"$p (mx8k) $version\""
done

# Manual pages: the NAME line that apropos and whatis index, and a rendering without warnings.
renderer=""
if command -v groff >/dev/null; then
    renderer=groff
elif command -v mandoc >/dev/null; then
    renderer=mandoc
else
    echo "SKIP: neither groff nor mandoc is installed: the manual pages are not rendered"
fi
for p in "${programs[@]}"; do
    page=$prefix/share/man/man1/$p.1.gz
    [ -f "$page" ] || continue
    if ! gzip -dc "$page" >"$work/$p.1"; then
        fail "$page is not a gzip file"
        continue
    fi
    grep -q "^\\.TH ${p^^} 1 " "$work/$p.1" || fail "$p.1 has no .TH line for ${p^^}(1)"
    grep -A1 -x '\.SH NAME' "$work/$p.1" | grep -q "^$p \\\\- ." ||
        fail "$p.1: the NAME section is not \"$p \\- summary\""
    case $renderer in
    groff)
        groff -man -Tutf8 -ww -z "$work/$p.1" >"$work/$p.warnings" 2>&1 || fail "groff failed on $p.1"
        ;;
    mandoc)
        mandoc -T lint -W warning "$work/$p.1" >"$work/$p.warnings" 2>&1
        ;;
    *) continue ;;
    esac
    [ ! -s "$work/$p.warnings" ] || fail "$p.1 renders with warnings:
$(cat "$work/$p.warnings")"
done

# The control panel's files: DOS text, CR LF at the end of every line.
share=$prefix/share/mx8k
if [ -f "$share/mx8kcfg.tab" ]; then
    # A first value other than -1 makes the first start ask for the settings.
    printf '0,"1","2400","49","0100"\r\n' | cmp -s - "$share/mx8kcfg.tab" ||
        fail "mx8kcfg.tab is not the one line 0,\"1\",\"2400\",\"49\",\"0100\" with CR LF"
fi
if [ -f "$share/Message.txt" ]; then
    msg=$share/Message.txt
    lines=$(awk 'END { print NR }' "$msg")
    [ "$lines" -ge 1 ] && [ "$lines" -le 5 ] || fail "Message.txt has $lines lines, not 1 to 5"
    [ "$(tail -c 2 "$msg" | od -An -tx1 | tr -d ' \n')" = 0d0a ] ||
        fail "Message.txt does not end with CR LF"
    LC_ALL=C awk '
        !/\r$/ { print "line " NR " does not end with CR LF" }
        { sub(/\r$/, "") }
        /[^ -~]/ { print "line " NR " holds a character that is not printable ASCII" }
        length($0) >= 72 { print "line " NR " is " length($0) " characters long (72 or more)" }
        /,/ && !/^ *"[^"]*" *$/ { print "line " NR " has a comma outside double quotes: it splits in two" }
    ' "$msg" >"$work/message.faults"
    [ ! -s "$work/message.faults" ] || fail "Message.txt: $(cat "$work/message.faults")"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "installed ${programs[*]} with their manual pages and the sample files: all checks passed"
