#!/usr/bin/env bash
# Times the agent data readers beside the usual command-line tools on a
# 1 GiB logs.jsonl and a 200 MiB threats.jsonl of realistic records, written
# under /tmp for the run and removed afterwards. Each figure is the median of
# RUNS timed runs after one warm-up run, with the files in the page cache.
#
#   bench/agent_readers.sh [RUNS]
#
# Environment: AGENT_BENCH_BIN (a built agent_readers_bench; otherwise the
# script builds one in build/bench), LOGS_BYTES, THREATS_BYTES (file sizes),
# AGENT_BENCH_BASELINE (another build of agent_readers_bench, say of an
# older commit: its first poll and alert count are timed in turns with this
# build's, so that both meet the same load of a shared machine).
set -euo pipefail
cd "$(dirname "$0")/.."

RUNS="${1:-7}"
LOGS_BYTES="${LOGS_BYTES:-$((1 << 30))}"
THREATS_BYTES="${THREATS_BYTES:-$((200 << 20))}"

BIN="${AGENT_BENCH_BIN:-}"
if [ -z "$BIN" ]; then
  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUOREL_BENCH=ON -DQUOREL_TESTS=OFF >/dev/null
  cmake --build build/bench --target agent_readers_bench >/dev/null
  BIN="$PWD/build/bench/bench/agent_readers_bench"
fi
for tool in wc tail jq /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done

WORK="$(mktemp -d /tmp/quorel-bench.XXXXXX)"
trap 'rm -rf "$WORK"' EXIT
ROOT="$WORK/root"
DATA="$WORK/data"
mkdir -p "$ROOT/etc/quorel" "$DATA" "$WORK/empty/etc/quorel"
printf '[agent]\ndata_dir = "%s"\n' "$DATA" >"$ROOT/etc/quorel/config.toml"
mkdir -p "$ROOT/proc"
cat /proc/uptime >"$ROOT/proc/uptime"
printf '[agent]\ndata_dir = "%s"\n' "$WORK/nothing" >"$WORK/empty/etc/quorel/config.toml"
LOGS="$DATA/logs.jsonl"
THREATS="$DATA/threats.jsonl"

echo "generating $LOGS_BYTES bytes of logs and $THREATS_BYTES bytes of threats under $WORK ..."
"$BIN" generate logs "$LOGS" "$LOGS_BYTES"
"$BIN" generate threats "$THREATS" "$THREATS_BYTES"
cat "$LOGS" "$THREATS" >/dev/null  # into the page cache
printf 'logs.jsonl:    %s bytes, %s lines\n' "$(stat -c %s "$LOGS")" "$(wc -l <"$LOGS")"
printf 'threats.jsonl: %s bytes, %s lines\n' "$(stat -c %s "$THREATS")" "$(wc -l <"$THREATS")"

# Wall time of one run of a command, in milliseconds (bash's own clock:
# no program is started to read it).
run_ms() {
  local start end
  start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1
  end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", (b - a) * 1000 }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Median wall time in milliseconds of RUNS runs after one warm-up run.
measure() {
  "$@" >/dev/null 2>&1
  local i
  for ((i = 0; i < RUNS; i++)); do run_ms "$@"; done | median
}
# Runs the commands (one string each) in turns, RUNS rounds after one
# warm-up round, and prints the median wall time of each in milliseconds,
# on one line: on a shared machine the figures meet the same load.
measure_turns() {
  local -a cmds=("$@") times=()
  local i k
  for ((k = 0; k < ${#cmds[@]}; k++)); do eval "${cmds[k]}" >/dev/null 2>&1; done
  for ((i = 0; i < RUNS; i++)); do
    for ((k = 0; k < ${#cmds[@]}; k++)); do times[k]+="$(eval run_ms "${cmds[k]}") "; done
  done
  for ((k = 0; k < ${#cmds[@]}; k++)); do printf '%s ' "$(printf '%s\n' ${times[k]} | median)"; done
  echo
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
row() { printf '  %-46s %10.1f ms\n' "$1" "$2"; }

echo
echo "medians of $RUNS runs:"

# 1. count_lines against wc -l.
wc_logs=$(measure wc -l "$LOGS")
count_logs=$(measure "$BIN" count_lines "$LOGS")
row "wc -l logs.jsonl" "$wc_logs"
row "count_lines logs.jsonl" "$count_logs"

# 2. get_dashboard against wc -l of both files. A fresh process counts every
# alert line of logs.jsonl (the first poll); the polls after it read only
# what was appended (none here), which is what the page does every 5 s.
BASE="${AGENT_BENCH_BASELINE:-}"
q() { printf '%q ' "$@"; }
turns=("$(q wc -l "$LOGS" "$THREATS")" "$(q "$BIN" dashboard "$ROOT" 1)" "$(q "$BIN" count_alert_lines "$LOGS")")
[ -n "$BASE" ] && turns+=("$(q "$BASE" dashboard "$ROOT" 1)" "$(q "$BASE" count_alert_lines "$LOGS")")
read -r wc_both dash_first alerts_all base_first base_alerts <<<"$(measure_turns "${turns[@]}")"
dash_polls=$("$BIN" dashboard "$ROOT" $((RUNS + 1)) 2>&1 >/dev/null | tail -n +2 | median)
row "wc -l logs.jsonl threats.jsonl" "$wc_both"
row "get_dashboard, first poll (new process)" "$dash_first"
row "get_dashboard, later polls (in the process)" "$dash_polls"
row "count_alert_lines logs.jsonl from offset 0" "$alerts_all"
if [ -n "$BASE" ]; then
  row "baseline: get_dashboard, first poll" "$base_first"
  row "baseline: count_alert_lines from offset 0" "$base_alerts"
fi

# 3. get_recent_logs 2000 against tail | jq.
jq_tail=$(measure bash -c 'tail -n 2000 "$1" | jq -c .' _ "$LOGS")
recent=$(measure "$BIN" recent_logs "$ROOT" 2000)
recent_calls=$("$BIN" recent_logs "$ROOT" 2000 $((RUNS + 1)) 2>&1 >/dev/null | tail -n +2 | median)
row "tail -n 2000 logs.jsonl | jq -c ." "$jq_tail"
row "get_recent_logs count 2000 (new process)" "$recent"
row "get_recent_logs count 2000 (in the process)" "$recent_calls"
recent_threats=$(measure "$BIN" recent_threats "$ROOT" 2000)
row "get_recent_threats count 2000" "$recent_threats"

# 4. Peak memory of get_recent_threats 2000, beside the same program
# answering [] (no data files) and the size of its answer.
peak_kib=$(/usr/bin/time -f %M "$BIN" recent_threats "$ROOT" 2000 2>&1 >"$WORK/answer.json" | tail -n 1)
base_kib=$(/usr/bin/time -f %M "$BIN" recent_threats "$WORK/empty" 2000 2>&1 >/dev/null | tail -n 1)
answer_bytes=$(stat -c %s "$WORK/answer.json")
entries=$(jq length "$WORK/answer.json")

echo
echo "ratios:"
printf '  count_lines / wc -l                 %s  (target at most 1.0)\n' "$(ratio "$count_logs" "$wc_logs")"
printf '  get_dashboard first poll / wc -l x2 %s  (target at most 1.1)\n' "$(ratio "$dash_first" "$wc_both")"
printf '  get_dashboard later poll / wc -l x2 %s  (target at most 0.6)\n' "$(ratio "$dash_polls" "$wc_both")"
if [ -n "$BASE" ]; then
  printf '  baseline first poll / wc -l x2      %s\n' "$(ratio "$base_first" "$wc_both")"
  printf '  first poll / baseline first poll    %s\n' "$(ratio "$dash_first" "$base_first")"
  printf '  alert count / baseline alert count  %s\n' "$(ratio "$alerts_all" "$base_alerts")"
fi
printf '  tail | jq / get_recent_logs process %s  (target at least 5)\n' "$(ratio "$jq_tail" "$recent")"
printf '  tail | jq / get_recent_logs call    %s  (target at least 5)\n' "$(ratio "$jq_tail" "$recent_calls")"
echo
echo "memory of get_recent_threats 2000:"
printf '  peak resident   %8d KiB\n' "$peak_kib"
printf '  without files   %8d KiB (the program alone)\n' "$base_kib"
printf '  difference      %8d KiB, for a window of %d KiB and an answer of %d KiB (%s entries)\n' \
  $((peak_kib - base_kib)) $((2000 * 4096 / 1024)) $((answer_bytes / 1024)) "$entries"
printf '  file size       %8d KiB\n' $(($(stat -c %s "$THREATS") / 1024))
