#!/usr/bin/env bash
# Times get_recent_logs with count 2000 as the page sees it, from the call
# to the parsed answer, beside `tail -n 2000 FILE | jq -c .` and beside a
# bare web view that fetches and parses the same answer from memory (what
# delivering it costs at least). Each window run makes 50 calls; the runs
# alternate and the medians are printed with the ratios.
#
#   bench/recent_logs_page.sh [RUNS]   (default 7; builds build/bench in Release)
#
# Environment: LOGS_BYTES (size of the generated logs.jsonl, default 1 GiB).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$@"; fi
RUNS="${1:-7}"
LOGS_BYTES="${LOGS_BYTES:-$((1 << 30))}"
BUILD="${QUOREL_BENCH_DIR:-build/bench}"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUOREL_BENCH=ON -DQUOREL_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target startup_bench agent_readers_bench >/dev/null
for tool in tail jq; do command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }; done

WORK="$(mktemp -d /tmp/quorel-bench.XXXXXX)"
trap 'rm -rf "$WORK"' EXIT
ROOT="$WORK/root"
mkdir -p "$ROOT/etc/quorel" "$ROOT/proc" "$WORK/data"
printf '[agent]\ndata_dir = "%s"\n' "$WORK/data" >"$ROOT/etc/quorel/config.toml"
cat /proc/uptime >"$ROOT/proc/uptime"
LOGS="$WORK/data/logs.jsonl"
"$BUILD/bench/agent_readers_bench" generate logs "$LOGS" "$LOGS_BYTES"
"$BUILD/bench/agent_readers_bench" recent_logs "$ROOT" 2000 >"$WORK/answer.json"
printf 'answer: %s bytes\n' "$(stat -c %s "$WORK/answer.json")"

ms_per_call() { python3 -c 'import json,sys; r=json.loads(sys.stdin.readline()); print(r["calls_ms"] / r["calls"])'; }
run_ms() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f\n", (b - a) * 1000 }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

jq_cmd() { tail -n 2000 "$LOGS" | jq -c . ; }
jq_cmd >/dev/null
shell=() bare=() jqs=()
for ((i = 0; i < RUNS; i++)); do
  shell+=("$("$BUILD/bench/startup_bench" shell_recent_logs "$ROOT" | ms_per_call)")
  bare+=("$("$BUILD/bench/startup_bench" bare_answer "$WORK/answer.json" | ms_per_call)")
  for _ in 1 2 3; do jqs+=("$(run_ms bash -c 'tail -n 2000 "$1" | jq -c .' _ "$LOGS")"); done
done
s=$(printf '%s\n' "${shell[@]}" | median)
b=$(printf '%s\n' "${bare[@]}" | median)
j=$(printf '%s\n' "${jqs[@]}" | median)
printf 'medians of %d runs (ms per call):\n' "$RUNS"
printf '  tail -n 2000 | jq -c .                 %8.2f\n' "$j"
printf '  get_recent_logs 2000 in the page       %8.2f\n' "$s"
printf '  bare web view, same answer parsed      %8.2f\n' "$b"
awk -v j="$j" -v s="$s" -v b="$b" 'BEGIN {
  printf "ratios:\n  tail | jq / get_recent_logs           %8.2f  (target at least 5)\n", j / s
  printf "  native share (page - bare)             %8.2f ms\n", s - b }'
