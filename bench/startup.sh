#!/usr/bin/env bash
# Runs the console's start-up and a bare WebKitGTK window side by side, in
# turns, and prints the medians and the ratios:
#   start-up: process start to the page's DOMContentLoaded
#   rss:      the UI process's resident memory once the page has loaded
#   calls:    1000 sequential calls (get_agent_version / a bare echo) over a private scheme
# Usage: bench/startup.sh [runs]   (default 9; builds build/bench in Release)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$@"; fi
RUNS="${1:-9}"
BUILD="${QUOREL_BENCH_DIR:-build/bench}"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUOREL_BENCH=ON -DQUOREL_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target startup_bench >/dev/null
OUT=$(mktemp)
trap 'rm -f "$OUT"' EXIT
run() {
  for _ in $(seq "$RUNS"); do
    "$BUILD/bench/startup_bench" bare
    "$BUILD/bench/startup_bench" shell
  done
}
run >"$OUT"
python3 - "$OUT" <<'PY'
import json, statistics, sys
rows = [json.loads(l) for l in open(sys.argv[1]) if l.startswith('{')]
med = lambda mode, key: statistics.median(r[key] for r in rows if r['mode'] == mode)
print(f"{'':10}{'bare':>10}{'shell':>10}{'ratio':>8}  target")
for key, label, target in (('dom_content_loaded_ms', 'start ms', 1.15), ('rss_kib', 'rss KiB', 1.10),
                           ('calls_ms', '1000 calls', 1.20)):
    b, s = med('bare', key), med('shell', key)
    print(f"{label:10}{b:>10.1f}{s:>10.1f}{s / b:>8.2f}  <= {target}")
print(f"({len(rows) // 2} runs each)")
PY
