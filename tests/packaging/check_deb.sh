#!/usr/bin/env bash
# Builds the Debian package of the build tree and checks it as Debian would.
#
# check_deb.sh BUILD_DIR PATH...
#   cpack -G DEB into a scratch directory; lintian finds no error and no warning in the
#   package; every PATH (relative to the root, e.g. usr/bin/mx8krotd) is in it. Exits 77
#   (skipped) when dpkg-deb or lintian is not installed.
set -uo pipefail

build_dir=$1
shift
for tool in dpkg-deb lintian; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed: the Debian package is not checked"
        exit 77
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/mx8k-deb.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
if ! cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAIL: cpack -G DEB"
    exit 1
fi
deb=$(find "$work" -maxdepth 1 -name '*.deb' | head -n 1)
if [ -z "$deb" ]; then
    echo "FAIL: cpack made no .deb"
    exit 1
fi

failures=0
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./||' >"$work/contents"
for path in "$@"; do
    grep -qx "$path" "$work/contents" || {
        echo "FAIL: the package has no $path"
        failures=$((failures + 1))
    }
done

# A unit in the package starts the program at its place in the package.
if grep -qx 'usr/lib/systemd/system/mx8krotd@.service' "$work/contents"; then
    dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/lib/systemd/system/mx8krotd@.service |
        grep -qx "ExecStart=/usr/bin/mx8krotd \$MX8KROTD_OPTS" || {
        echo "FAIL: the packaged mx8krotd@.service does not start /usr/bin/mx8krotd"
        failures=$((failures + 1))
    }
fi

# lintian says so when it runs as root; that is no finding.
if ! lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1; then
    grep -v 'running with root privileges' "$work/lintian.log"
    echo "FAIL: lintian found errors or warnings in $(basename "$deb")"
    failures=$((failures + 1))
fi
if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "$(basename "$deb"): lintian clean, $(wc -l <"$work/contents") entries"
