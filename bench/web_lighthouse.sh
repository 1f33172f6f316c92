#!/bin/sh
# The page in Lighthouse's mobile preset with real throttling (devtools: the
# page loads at a slow 4G's speed on a CPU slowed four times), served over
# HTTP as a web server would. Prints the categories' scores and the paints.
# Targets: the first paint at most 1.8 s, performance at least 90,
# accessibility 100. Lighthouse comes from the npm registry (npx) and runs
# Debian's chromium; not part of make test, as its figures move from run to
# run.
#
#     bench/web_lighthouse.sh [PAGE.html] [REPORT.json]
set -e
page=$(readlink -f "${1:-build-web/thornwhistle.html}")
report=$(readlink -f "${2:-build-web/lighthouse.json}")
[ -f "$page" ] || { echo "no page at $page: make web" >&2; exit 1; }
scratch=$(mktemp -d)
cp "$page" "$scratch/thornwhistle.html"
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
/usr/bin/python3 -m http.server "$port" --bind 127.0.0.1 --directory "$scratch" >/dev/null 2>&1 &
server=$!
trap 'kill $server; rm -rf "$scratch"' EXIT
sleep 1
CHROME_PATH=/usr/bin/chromium timeout 300 npx --yes lighthouse@12.2.3 \
    "http://127.0.0.1:$port/thornwhistle.html" --form-factor=mobile --throttling-method=devtools \
    --output=json --output-path="$report" --quiet \
    --chrome-flags="--headless=new --no-sandbox --disable-gpu"
/usr/bin/python3 - "$report" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
scores = {k: round(v["score"] * 100) for k, v in r["categories"].items() if v["score"] is not None}
print(" ".join(f"{k} {v}" for k, v in scores.items()))
for audit in ("first-contentful-paint", "largest-contentful-paint", "total-blocking-time",
              "speed-index", "cumulative-layout-shift"):
    print(f"{audit}: {r['audits'][audit].get('displayValue')}")
PY
