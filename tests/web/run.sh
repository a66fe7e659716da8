#!/usr/bin/env bash
# Runs page_test.mjs with NODE (the first argument), or tells why it cannot and exits 77
# (skipped): no node, no chromium, or the modules not installed (npm ci in tests/web).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
node=${1:-}
chromium=${CHROMIUM:-/usr/bin/chromium}
if [[ -z $node || ! -x $node ]]; then
    echo "web.page: node is not installed (apt-get install nodejs npm)" >&2
    exit 77
fi
if [[ ! -x $chromium ]]; then
    echo "web.page: $chromium is not there (apt-get install chromium)" >&2
    exit 77
fi
if [[ ! -d $here/node_modules/puppeteer-core ]]; then
    echo "web.page: puppeteer-core is not installed: (cd $here && npm ci)" >&2
    exit 77
fi
export CHROMIUM=$chromium
exec "$node" "$here/page_test.mjs"
