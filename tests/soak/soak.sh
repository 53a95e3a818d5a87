#!/usr/bin/env bash
# Soak: 8 stations in network mode 2 on one demo installation for SECONDS:
# two writers adding and deleting file records (tools/soakwriter; the second
# one now and then holds the write lock for longer than the others wait for
# it, so that they retry; both pause 10 ms after each change, as nodes that
# do other work between their changes: two writers that take the lock again
# at once starve the readers, which try every 64 ms, into the fatal lock
# report on long runs), the others running restamp, tallyrep and platter
# in turn. The writers keep to areas 23 and 24, whose records have no
# directory of their own ("None" in platter's table), so every tallyrep and
# platter run must report exactly the quiet counts of the other areas and of
# the drives. Afterwards the table check passes and every acknowledged
# change of the writers is in the database.
#
# usage: tests/soak/soak.sh SECONDS     (BUILD_DIR picks another build)
set -uo pipefail
seconds=${1:?usage: soak.sh SECONDS}
source "$(dirname "$0")/common.sh"
soak_init
make_demo "${SOAK_FILES:-3000}"

# What the reports show of the records no writer touches: tallyrep's lines
# without areas 23 and 24 and the total, platter's lines without "None".
untouched() {
  case $1 in
    tallyrep) awk '$1 == 23 || $1 == 24 || /TOTAL:/ { next } { print }' ;;
    platter) grep -v 'None:' ;;
  esac
}
# The quiet counts, after one restamp run has brought the sizes that restamp
# refreshes up to date.
mkdir -p "$work/quiet" && cd "$work/quiet" || exit 1
"$restamp" "@$work/demo/RESTAMP.LST" >/dev/null 2>&1
for kind in tallyrep platter; do
  "${!kind}" | untouched $kind >"$work/quiet.$kind" || { echo "soak: the quiet $kind failed"; exit 1; }
done
cd "$work" || exit 1
start=$(date +%s)
deadline=$((start + seconds))

# station NODE KIND...: runs the programs in turn until the deadline; counts
# runs and failures per kind in $work/stNODE.counts.
station() {
  local node=$1
  shift
  local dir=$work/st$node
  mkdir -p "$dir" && cd "$dir" || return 1
  declare -A runs=() failed=()
  local i=0
  while [ "$(date +%s)" -lt "$deadline" ]; do
    local kind=${*:$((i % $# + 1)):1}
    i=$((i + 1))
    local rc=0
    case $kind in
      restamp) WCNODEID=$node "$restamp" "@$work/demo/RESTAMP.LST" >restamp.out 2>&1 || rc=$? ;;
      tallyrep) WCNODEID=$node "$tallyrep" >tallyrep.out 2>&1 || rc=$? ;;
      platter) WCNODEID=$node "$platter" >platter.out 2>&1 || rc=$? ;;
    esac
    runs[$kind]=$((${runs[$kind]:-0} + 1))
    if [ $rc -eq 0 ] && [ "$kind" != restamp ] &&
      ! untouched "$kind" <"$kind.out" | cmp -s - "$work/quiet.$kind"; then
      echo "the report differs from the quiet one in untouched areas or drives" >>"$kind.out"
      rc=99
    fi
    if [ $rc -ne 0 ]; then
      failed[$kind]=$((${failed[$kind]:-0} + 1))
      cp "$kind.out" "$kind.failed.$i"
    fi
  done
  for kind in "${!runs[@]}"; do
    echo "$kind ${runs[$kind]} ${failed[$kind]:-0}"
  done >"$work/st$node.counts"
}

WCNODEID=1 "$writer" run --log "$work/WRITER1.LOG" --prefix SKA --seconds "$seconds" --seed 7 --areas 23-24 \
  --pause-ms 10 >"$work/writer1.out" 2>&1 &
writer1=$!
WCNODEID=2 "$writer" run --log "$work/WRITER2.LOG" --prefix SKB --seconds "$seconds" --seed 11 --areas 23-24 \
  --pause-ms 10 --hold-every 1500 --hold-ms 3500 >"$work/writer2.out" 2>&1 &
writer2=$!
station 3 tallyrep platter &
station 4 platter restamp &
station 5 restamp &
station 6 tallyrep &
station 7 platter &
station 8 restamp platter tallyrep &
writer_rc=0
wait $writer1 || writer_rc=$?
wait $writer2 || writer_rc=$?
wait
end=$(date +%s)

status=0
echo "soak: 8 stations, $seconds s budget, wall time $((end - start)) s"
cat "$work/writer1.out" "$work/writer2.out"
[ $writer_rc -eq 0 ] || { echo "soak: the writer failed (exit $writer_rc)"; status=1; }
cat "$work"/st*.counts | awk '
  { runs[$1] += $2; failed[$1] += $3 }
  END { for (k in runs) printf "soak: %s runs %d, failed %d\n", k, runs[k], failed[k];
        for (k in failed) if (failed[k] > 0) exit 1 }' || status=1
for f in "$work"/st*/*.failed.*; do
  [ -e "$f" ] || continue
  echo "--- $f"; tail -5 "$f"
done
retries=$(cat "$work/writer1.out" "$work/writer2.out" |
  sed -n 's/.*lock retries \([0-9]*\).*/\1/p' | awk '{ n += $1 } END { print n + 0 }')
echo "soak: lock retries seen by the writers: $retries (the programs' own retries show only on a screen)"
WCNODEID=1 "$writer" verify "$work/WRITER1.LOG" "$work/WRITER2.LOG" || status=1
check_table || status=1
if [ $status -eq 0 ]; then echo "soak: passed"; else echo "soak: FAILED"; KEEP_SOAK_DIR=1; fi
exit $status
