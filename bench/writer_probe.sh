#!/usr/bin/env bash
# What sharing costs the stations of a board in network mode 2: what a
# writer feels beside a walk, and what a walk costs beside a writer.
#
#   bench/writer_probe.sh [--files N] [--seconds S] [--walk-files M] [--runs R]
#                         [--period-ms P] [--soak] [--cache DIR]
#
# Uses the cached installations of bench/run.sh (made here when missing),
# set to network mode 2, with Tallyrep as node 1, the writers as nodes 2 and 3.
#
#   A writer probe (bench_writer_probe probe, node 2): takes the table write
#     lock with the engine's own call (one attempt every 64 ms, at most 48),
#     holds it 10 ms, releases it, pauses 100 ms, for S seconds (default 20),
#     on N files (default 100000): alone, then beside Tallyrep walking again
#     and again. Per acquisition: mean and largest number of attempts, the
#     timeouts (all 48 attempts failed) and the wait.
#   B walk beside a writer: Tallyrep on M files (default 300000) alone and
#     beside a writer that starts one change (an add, or the deletion of the
#     record it added before) under its write lock every P ms (default 100;
#     bench_writer_probe probe --changes --hold-ms 0 --period-ms P), R runs
#     each (default 3, one warm-up), median; the slowdown factor. --soak
#     adds the walk beside tools/soakwriter running free (no pause between
#     its changes), one run on a fresh copy; it may end with the fatal lock
#     report ("fail").
#   C where the time goes: the same walk in one process (bench_writer_probe
#     walk), counting what it asks of the system, alone and beside the
#     writer of B.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
files=100000
seconds=20
walk_files=300000
runs=3
period_ms=100
soak=0
cache="$root/build/bench-cache"
names=10000
usage() {
  echo "usage: bench/writer_probe.sh [--files N] [--seconds S] [--walk-files M] [--runs R]" >&2
  echo "                             [--period-ms P] [--soak] [--cache DIR]" >&2
  exit 2
}
while [[ $# -gt 0 ]]; do
  case "$1" in
    --files) files="$2"; shift ;;
    --seconds) seconds="$2"; shift ;;
    --walk-files) walk_files="$2"; shift ;;
    --runs) runs="$2"; shift ;;
    --period-ms) period_ms="$2"; shift ;;
    --soak) soak=1 ;;
    --cache) cache="$2"; shift ;;
    *) usage ;;
  esac
  shift
done

build="$root/build/release"
(cd "$root" && cmake --preset release >/dev/null &&
  cmake --build --preset release -j6 --target tallyrep mkdemo soakwriter bench_sqlite_load \
    bench_sqlite_cases bench_timed_run bench_writer_probe >/dev/null)
bin="$build/bench"
timed="$bin/bench_timed_run"
mkdemo="$build/tools/mkdemo/mkdemo"
probe="$bin/bench_writer_probe"
tallyrep="$build/tallyrep/tallyrep"
soakwriter="$build/tools/soakwriter/soakwriter"

source "$root/bench/lib.sh"

# The field after word $1 in line $2.
field() { awk -v k="$1" '{ for (i = 1; i < NF; ++i) if ($i == k) { print $(i + 1); exit } }' <<<"$2"; }

# Starts a station in the background as node $1: the rest is its command.
# Its standard output goes to $work/node$1.out; $station is its process.
start_station() {
  local node=$1; shift
  WCNODEID=$node "$@" >"$work/node$node.out" 2>"$work/node$node.err" &
  station=$!
  sleep 0.5
}

# Asks the station $1 to stop (SIGTERM) and waits for it.
stop_station() { kill -TERM "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; }

probe_line() {
  local line=$1
  printf '%-34s %6s %8s %8s %8s %9s %9s\n' "$2" "$(field acquisitions "$line")" \
    "$(field attempts_mean "$line")" "$(field attempts_max "$line")" "$(field timeouts "$line")" \
    "$(field wait_mean_ms "$line")" "$(field wait_max_ms "$line")"
}

# --- A: the writer probe -------------------------------------------------------
prepare "$files"
dir="$cache/$(label "$files")"
work="$dir/work"
use_installation "$dir/h"
restore "$files" 2 0
cd "$work"

probe_rows=()
alone=$(WCNODEID=2 "$probe" probe --hold-ms 10 --pause-ms 100 --seconds 5)
probe_rows+=("$(probe_line "$alone" "alone (5 s)")")

stop_file="$work/stop-walks"
rm -f "$stop_file" "$work/walks"
(
  while [[ ! -e "$stop_file" ]]; do
    if "$tallyrep" >/dev/null 2>&1 </dev/null; then echo ok; else echo fail; fi >>"$work/walks"
  done
) &
walker=$!
sleep 0.5
beside=$(WCNODEID=2 "$probe" probe --hold-ms 10 --pause-ms 100 --seconds "$seconds")
touch "$stop_file"
wait "$walker"
walks_ok=$(grep -c '^ok' "$work/walks" || true)
walks_failed=$(grep -c '^fail' "$work/walks" || true)
probe_rows+=("$(probe_line "$beside" "beside tallyrep mode 2 ($seconds s)")")
restore "$files" 0 0
cd "$root"

# --- B: walks beside a writer ---------------------------------------------------
prepare "$walk_files"
dir="$cache/$(label "$walk_files")"
work="$dir/work"
use_installation "$dir/h"
restore "$walk_files" 2 0
cd "$work"

# Median ms of R runs of Tallyrep (one warm-up), or "fail".
time_walk() {
  local result
  if result=$("$timed" --runs "$1" --warmup "$2" --output "$work/tallyrep.out" -- "$tallyrep" 2>/dev/null); then
    printf '%.1f\n' "${result%% *}"
  else
    echo fail
  fi
}
slowdown() {
  if [[ "$1" == fail || "$2" == fail ]]; then echo "-"; return; fi
  awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'
}

walk_alone=$(time_walk "$runs" 1)
start_station 2 "$probe" probe --changes --hold-ms 0 --period-ms "$period_ms" --seconds 3600
writer=$station
walk_paced=$(time_walk "$runs" 1)
stop_station "$writer"
paced=$(cat "$work/node2.out")
paced_rate=$(awk -v c="$(field changes "$paced")" -v s="$(field seconds "$paced")" \
  'BEGIN { if (s > 0) printf "%.1f", c / s; else print "-" }')
walk_soak=-
soak_rate=-
if [[ $soak == 1 ]]; then
  restore "$walk_files" 2 0
  rm -f "$work"/SOAK.LOG
  start_station 3 "$soakwriter" run --log "$work/soak.log" --prefix WPS --seconds 3600
  soak_started=$(date +%s.%N)
  walk_soak=$(time_walk 1 0)
  soak_ended=$(date +%s.%N)
  # soakwriter stops only at the end of its time: it is killed, and the
  # database is put back afterwards.
  kill -KILL "$station" 2>/dev/null || true
  wait "$station" 2>/dev/null || true
  soak_log=$(find "$work" -maxdepth 1 -iname soak.log -print -quit)
  soak_rate=$(awk -v c="$(grep -c '^done' "$soak_log" || true)" -v a="$soak_started" -v b="$soak_ended" \
    'BEGIN { printf "%.1f", c / (b - a) }')
  restore "$walk_files" 2 0
fi

# --- C: where the time goes --------------------------------------------------
counted_alone=$(WCNODEID=1 "$probe" walk || true)
start_station 2 "$probe" probe --changes --hold-ms 0 --period-ms "$period_ms" --seconds 3600
writer=$station
counted_paced=$(WCNODEID=1 "$probe" walk || true)
stop_station "$writer"
restore "$walk_files" 0 0
cd "$root"

echo
echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'), $(nproc) cores, $(uname -sr)"
echo
echo "A writer probe on $files files, network mode 2: write lock taken, held 10 ms, released, 100 ms pause"
printf '%-34s %6s %8s %8s %8s %9s %9s\n' "probe" "locks" "attempts" "largest" "timeouts" "wait ms" "max ms"
printf '%s\n' "${probe_rows[@]}"
echo "walks beside the probe: $walks_ok complete, $walks_failed failed"
echo
echo "B Tallyrep walk of $walk_files files, network mode 2 (median of $runs runs, ms)"
printf '%-44s %10s %9s %10s\n' "case" "walk ms" "slowdown" "changes/s"
printf '%-44s %10s %9s %10s\n' "alone" "$walk_alone" "1.00" "-"
printf '%-44s %10s %9s %10s\n' "beside a writer, a change every $period_ms ms" "$walk_paced" \
  "$(slowdown "$walk_paced" "$walk_alone")" "$paced_rate"
if [[ $soak == 1 ]]; then
  printf '%-44s %10s %9s %10s\n' "beside soakwriter running free (1 run)" "$walk_soak" \
    "$(slowdown "$walk_soak" "$walk_alone")" "$soak_rate"
fi
echo
echo "C the same walk counted in one process (bench_writer_probe walk)"
echo "alone:"
sed 's/^/  /' <<<"$counted_alone"
echo "beside the writer of B:"
sed 's/^/  /' <<<"$counted_paced"
