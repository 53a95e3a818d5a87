#!/usr/bin/env bash
# Side-by-side benchmarks of the three programs against SQLite on the same
# records, and against the plain read floor.
#
#   bench/run.sh [--quick] [--sizes "N ..."] [--runs R] [--names K] [--cache DIR] [--prepare]
#
# --prepare only makes the cached data for the sizes.
#
# Each size gets a demo host installation (tools/mkdemo, 200 areas) and an
# SQLite copy of its records, made once into the cache folder (default
# build/bench-cache). Every case is timed as a whole
# process in line mode (standard output not a terminal): one warm-up run,
# then R runs (default 5, --quick 3), median reported; cases bound by syncs
# (save mode, synchronous=FULL) run at most 3 times without a warm-up. A
# project case and its SQLite equivalent run in turn, one run of each per
# round. Peak RSS is the largest of the timed runs.
#
# Cases:
#   1 tallyrep   walk in key 1 order     vs SQLite per-area count/sum over key 1
#   2 platter    walk in key 1 order     vs SQLite per-drive aggregate
#   3 restamp    K names (default 10000) from a response file vs K SQLite updates
#                by name, one transaction each: no save mode vs synchronous=OFF
#                (WAL journal), save mode vs synchronous=FULL with the WAL journal
#                and, in a row of its own, with the rollback journal
#                (journal_mode=DELETE)
#   4 cases 1-3 with the host in network mode 2 (every operation under the
#     sharing protocol), against the mode 0 time of the project
#   5 floor: the data and index files read once front to back, and one random
#     316-byte read per record
#
# Default sizes: 10000 100000 1000000; --quick: 10000 100000.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
sizes="10000 100000 1000000"
runs=5
names=10000
cache="$root/build/bench-cache"
prepare_only=0
while [[ $# -gt 0 ]]; do
  case "$1" in
    --quick) sizes="10000 100000"; runs=3 ;;
    --sizes) sizes="$2"; shift ;;
    --runs) runs="$2"; shift ;;
    --names) names="$2"; shift ;;
    --cache) cache="$2"; shift ;;
    --prepare) prepare_only=1 ;;
    *) echo "usage: bench/run.sh [--quick] [--sizes \"N ...\"] [--runs R] [--names K] [--cache DIR]" >&2
       exit 2 ;;
  esac
  shift
done

build="$root/build/release"
(cd "$root" && cmake --preset release >/dev/null &&
  cmake --build --preset release -j6 --target tallyrep platter restamp mkdemo bench_sqlite_load \
    bench_sqlite_cases bench_read_floor bench_timed_run >/dev/null)
bin="$build/bench"
timed="$bin/bench_timed_run"
mkdemo="$build/tools/mkdemo/mkdemo"

source "$root/bench/lib.sh"

# --- measuring ------------------------------------------------------------------
# time_case OUTFILE -- PROGRAM ARGS: "median_ms min max rss_kb", or "fail".
time_case() {
  local out=$1; shift; shift
  "$timed" --runs "$runs" --warmup 1 --output "$out" -- "$@" 2>/dev/null || echo "fail"
}

# The project and SQLite in turn, one run of each per round, so that a
# machine whose load drifts weighs on both alike:
# time_pair OUT1 -- PROGRAM ARGS --and --output OUT2 PROGRAM ARGS.
# More programs follow with further --and; the third one's result is in $third.
# Sets $first, $second and $third to "median_ms min max rss_kb", or "fail".
# With TIMED_SYNCED=1 (a case bound by syncs): no warm-up, at most 3 runs.
time_pair() {
  local out=$1; shift; shift
  local r=$runs w=1 result
  if [[ ${TIMED_SYNCED:-0} == 1 ]]; then r=$(( runs < 3 ? runs : 3 )); w=0; fi
  if result=$("$timed" --runs "$r" --warmup "$w" --output "$out" -- "$@" 2>/dev/null); then
    first=$(sed -n 1p <<<"$result"); second=$(sed -n 2p <<<"$result")
    third=$(sed -n 3p <<<"$result")
  else
    first=fail; second=fail; third=fail
  fi
}

median() { echo "${1%% *}"; }
rss() { local a=($1); echo "${a[3]:-}"; }
ratio() {
  if [[ "$1" == fail || "$2" == fail || -z "$2" ]]; then echo "-"; return; fi
  awk -v a="$(median "$1")" -v b="$(median "$2")" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'
}

rows=()
row() { rows+=("$(printf '%-9s %-26s %10s %10s %7s %10s %7s %9s %9s' "$@")"); }
ms() { if [[ "$1" == fail ]]; then echo "fail"; else printf '%.1f' "$(median "$1")"; fi; }

if [[ $prepare_only == 1 ]]; then
  for n in $sizes; do prepare "$n"; done
  exit 0
fi

for n in $sizes; do
  prepare "$n"
  dir="$cache/$(label "$n")"
  use_installation "$dir/h"
  db=$(db_dir "$dir/h")
  sql="$dir/files.sqlite"
  work="$dir/work"
  # The name list was made with the cache; --names counts for new caches only.
  listed=$(wc -l <"$dir/names.rsp")
  cd "$work"

  # Case 5: the floor.
  floor_seq=$(time_case /dev/null -- "$bin/bench_read_floor" sequential "$db/ALLFILES.DAT" "$db/ALLFILES.IX")
  floor_rand=$(time_case /dev/null -- "$bin/bench_read_floor" random "$db/ALLFILES.DAT" "$n")

  declare -A project=()
  for mode in 0 2; do
    restore "$n" "$mode" 0
    time_pair "$work/tallyrep.out" -- "$build/tallyrep/tallyrep" \
      --and --output "$work/sqlite-areas.out" "$bin/bench_sqlite_cases" "$sql" areas
    t1=$first; s1=$second
    time_pair "$work/platter.out" -- "$build/platter/platter" \
      --and --output "$work/sqlite-drives.out" "$bin/bench_sqlite_cases" "$sql" drives
    t2=$first; s2=$second
    time_pair "$work/restamp.out" -- "$build/restamp/restamp" "@$dir/names.rsp" \
      --and --output "$work/sqlite-restamp.out" "$bin/bench_sqlite_cases" "$sql" restamp "$dir/names.rsp" off
    t3=$first; s3=$second
    restore "$n" "$mode" 2
    # In mode 0 the rollback-journal peer runs in the same rounds.
    peer_delete=()
    if [[ $mode == 0 ]]; then
      peer_delete=(--and --output "$work/sqlite-restamp-delete.out" "$bin/bench_sqlite_cases" "$sql"
        restamp "$dir/names.rsp" full delete)
    fi
    TIMED_SYNCED=1 time_pair "$work/restamp-save.out" -- "$build/restamp/restamp" "@$dir/names.rsp" \
      --and --output "$work/sqlite-restamp-full.out" "$bin/bench_sqlite_cases" "$sql" restamp "$dir/names.rsp" full \
      "${peer_delete[@]}"
    t3s=$first; s3s=$second; s3d=$third
    project[$mode,1]=$t1; project[$mode,2]=$t2; project[$mode,3]=$t3; project[$mode,3s]=$t3s
    if [[ $mode == 0 ]]; then
      row "$n" "1 tallyrep walk" "$(ms "$t1")" "$(ms "$s1")" "$(ratio "$t1" "$s1")" "$(ms "$floor_rand")" "$(ratio "$t1" "$floor_rand")" "$(rss "$t1")" "$(rss "$s1")"
      row "$n" "2 platter walk" "$(ms "$t2")" "$(ms "$s2")" "$(ratio "$t2" "$s2")" "$(ms "$floor_rand")" "$(ratio "$t2" "$floor_rand")" "$(rss "$t2")" "$(rss "$s2")"
      row "$n" "3 restamp $listed (no sync)" "$(ms "$t3")" "$(ms "$s3")" "$(ratio "$t3" "$s3")" "-" "-" "$(rss "$t3")" "$(rss "$s3")"
      row "$n" "3 restamp $listed (save)" "$(ms "$t3s")" "$(ms "$s3s")" "$(ratio "$t3s" "$s3s")" "-" "-" "$(rss "$t3s")" "$(rss "$s3s")"
      row "$n" "3 restamp $listed (save/DEL)" "$(ms "$t3s")" "$(ms "$s3d")" "$(ratio "$t3s" "$s3d")" "-" "-" "$(rss "$t3s")" "$(rss "$s3d")"
    else
      # Mode 2 against the project's own mode 0 time.
      row "$n" "4 tallyrep mode 2" "$(ms "$t1")" "$(ms "${project[0,1]}")" "$(ratio "$t1" "${project[0,1]}")" "-" "-" "$(rss "$t1")" "-"
      row "$n" "4 platter mode 2" "$(ms "$t2")" "$(ms "${project[0,2]}")" "$(ratio "$t2" "${project[0,2]}")" "-" "-" "$(rss "$t2")" "-"
      row "$n" "4 restamp mode 2" "$(ms "$t3")" "$(ms "${project[0,3]}")" "$(ratio "$t3" "${project[0,3]}")" "-" "-" "$(rss "$t3")" "-"
      row "$n" "4 restamp mode 2 (save)" "$(ms "$t3s")" "$(ms "${project[0,3s]}")" "$(ratio "$t3s" "${project[0,3s]}")" "-" "-" "$(rss "$t3s")" "-"
    fi
  done
  row "$n" "5 floor: sequential DAT+IX" "$(ms "$floor_seq")" "-" "-" "-" "-" "$(rss "$floor_seq")" "-"
  row "$n" "5 floor: $n random preads" "$(ms "$floor_rand")" "-" "-" "-" "-" "$(rss "$floor_rand")" "-"
  restore "$n" 0 0
  cd "$root"
done

echo
echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'), $(nproc) cores, $(uname -sr)"
echo "median of $runs warm runs (ms); ratio = project / other; floor ratio = project / random-read floor"
echo "save rows: other = SQLite synchronous=FULL, WAL journal; save/DEL: the same with journal_mode=DELETE"
echo "case 4 rows compare mode 2 with the project's own mode 0 time; 'fail' = the program did not finish"
printf '%-9s %-26s %10s %10s %7s %10s %7s %9s %9s\n' files case project other ratio floor "x floor" "rss KB" "other KB"
printf '%s\n' "${rows[@]}"
