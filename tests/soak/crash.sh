#!/usr/bin/env bash
# Crash campaign: a writer station (tools/soakwriter) killed with SIGKILL at
# random moments, again and again, on one demo installation in network
# mode 2.
#  - Save mode: after each kill the next station (tallyrep, platter or
#    restamp in turn) opens the table, replaying a journal that the kill left
#    in the dialog file; then every acknowledged change of every writer so
#    far is there and the table check passes.
#    The journal undoes the whole change of record and keys; the keyword
#    index is written inside the change before the journal is cut, so it
#    never lags a change that stands (an undone change may leave extra
#    references, which the host check accepts). Any violation fails.
#  - Outside save mode: a kill while the writer held the write lock leaves
#    InUseFlag set; the next open is refused with 10010, `isamtool repair
#    --host` brings the table back, and the same checks pass.
#  - Now and then a program (restamp over a long list, tallyrep, platter) is
#    stopped at a random moment by SIGTERM, SIGHUP or SIGQUIT, or runs into
#    a closed pipe: it must end with 128 + the signal (or 1 for the pipe, or
#    0 when it was done first) and leave the table closed (CRASH_STOPS=0
#    leaves these out).
# Every repair is followed by the host check, which must pass; with
# CRASH_KEEP_GOING=1 a failing one is counted and its table kept beside
# (repair-unsound.N) and the campaign goes on.
# A fresh installation is made every 1296 kills (the writers' name prefixes
# of a round), so that a campaign runs any number of kills.
#
# usage: tests/soak/crash.sh LIMIT   LIMIT is a number of kills per mode
#        ("200") or a time budget for both modes ("90s").
set -uo pipefail
limit=${1:?usage: crash.sh KILLS or SECONDSs}
source "$(dirname "$0")/common.sh"
soak_init
if [[ $limit == *s ]]; then
  budget=${limit%s}
  kills_per_mode=1000000
else
  budget=1000000
  kills_per_mode=$limit
fi
# Kills per installation: at most 1296, one name prefix each.
round_kills=${CRASH_ROUND_KILLS:-1296}
[ "$round_kills" -ge 1 ] && [ "$round_kills" -le 1296 ] || round_kills=1296
start=$(date +%s)
status=0
next_station=0

# A station that opens the table after a kill.
run_station() {
  local rc=0
  mkdir -p "$work/station" && cd "$work/station" || return 1
  case $((next_station % 3)) in
    0) WCNODEID=2 "$tallyrep" >out.txt 2>&1 || rc=$? ;;
    1) WCNODEID=3 "$platter" >out.txt 2>&1 || rc=$? ;;
    2) WCNODEID=4 "$restamp" "@$work/demo/RESTAMP.LST" >out.txt 2>&1 || rc=$? ;;
  esac
  next_station=$((next_station + 1))
  cd "$work" || return 1
  return $rc
}

# A program stopped at a random moment: by a signal, or by standard output
# closed under it. Its exit code must say so, and it must leave the table
# closed (InUseFlag clear).
stop_station() {
  local how=$1 rc=0 pid
  mkdir -p "$work/stopped" && cd "$work/stopped" || return 1
  local program
  case $((RANDOM % 4)) in
    0) program=("$tallyrep") ;;
    1) program=("$platter") ;;
    *) program=("$restamp" "@$work/LONG.LST") ;;
  esac
  if [ "$how" = PIPE ]; then
    # The reader is gone before the program writes its first line.
    WCNODEID=6 "${program[@]}" 2>err.txt | true
    rc=${PIPESTATUS[0]}
    stops_pipe=$((stops_pipe + 1))
    cd "$work" || return 1
    if [ "$rc" -ne 0 ] && [ "$rc" -ne 1 ]; then
      echo "crash: ${program[0]##*/} into a closed pipe ended with $rc"
      cat "$work/stopped/err.txt"
      return 1
    fi
  else
    WCNODEID=6 "${program[@]}" >out.txt 2>&1 &
    pid=$!
    sleep "0.$(printf '%03d' $((RANDOM % 300)))"
    kill -"$how" $pid 2>/dev/null
    wait $pid || rc=$?
    stops_signal=$((stops_signal + 1))
    cd "$work" || return 1
    local expected=$((128 + $(kill -l "$how")))
    if [ "$rc" -ne 0 ] && [ "$rc" -ne "$expected" ]; then
      echo "crash: ${program[0]##*/} stopped by SIG$how ended with $rc, not $expected"
      tail -5 "$work/stopped/out.txt"
      return 1
    fi
  fi
  if [ "$(in_use_flag)" != 0 ]; then
    echo "crash: ${program[0]##*/} stopped by $how left InUseFlag set"
    return 1
  fi
}

# Two digits of base 36 for 0..1295.
base36() {
  local digits=0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ
  echo "${digits:$(($1 / 36)):1}${digits:$(($1 % 36)):1}"
}

in_use_flag() { od -An -j20 -N1 -tu1 "$table.DAT" | tr -d ' '; }
dialog_size() { stat -c %s "$table.DIA" 2>/dev/null || echo 0; }

# campaign MODE: kills in one installation; MODE is save or plain.
# new_round MODE: a fresh installation for the next 1296 kills.
new_round() {
  rm -rf "$work/demo" "$work"/LOG.* && : >"$work/cut.names"
  if [ "$1" = save ]; then make_demo 1500 --save-mode; else make_demo 1500; fi
  # A long response file: the demo's names again and again.
  for _ in $(seq 300); do cat "$work/demo/RESTAMP.LST"; done >"$work/LONG.LST"
  run_station >/dev/null || { echo "crash: the first station failed"; return 1; }
  clean_dialog=$(dialog_size)
  rounds=$((rounds + 1))
  i=0
}

campaign() {
  local mode=$1
  local kills=0 journals=0 flagged=0 refused=0 repaired=0 repaired_sound=0 cut_short=0 i=0 rounds=0
  stops_signal=0 stops_pipe=0
  local clean_dialog
  new_round "$mode" || return 1
  local mode_end=$(($(date +%s) + budget / 2))
  while [ $kills -lt "$kills_per_mode" ] && [ "$(date +%s)" -lt "$mode_end" ]; do
    if [ $i -eq "$round_kills" ]; then
      echo "crash ($mode mode): $kills kills so far, $stops_signal programs stopped by a signal," \
        "$stops_pipe into a closed pipe; round $((rounds + 1)) on a fresh installation"
      new_round "$mode" || return 1
    fi
    local prefix
    prefix=C$(base36 $i)
    i=$((i + 1))
    WCNODEID=1 "$writer" run --log "$work/LOG.$i" --prefix "$prefix" --seconds 60 --seed "$((kills + 1))" \
      >"$work/writer.out" 2>&1 &
    local pid=$!
    # 30 to 500 ms: past the start-up and into the changes.
    sleep "0.$(printf '%03d' $((30 + RANDOM % 470)))"
    kill -KILL $pid 2>/dev/null
    wait $pid 2>/dev/null
    kills=$((kills + 1))
    if [ "$(dialog_size)" -gt "$clean_dialog" ]; then
      journals=$((journals + 1))
      # The table as the kill left it, for a look when something fails.
      rm -rf "$work/before-replay" && mkdir -p "$work/before-replay"
      cp "$table".* "$work/before-replay/"
    fi
    if [ "$(in_use_flag)" != 0 ]; then
      flagged=$((flagged + 1))
      if [ "$mode" = save ]; then
        echo "crash: kill $kills left InUseFlag set in save mode"
        return 1
      fi
      # The table is refused: by the checker with 10010, by a station at
      # its start.
      local check_out
      check_out=$(check_table 2>&1)
      if [[ $check_out != *10010* ]] || run_station; then
        echo "crash: kill $kills: a table with InUseFlag set was not refused"
        echo "$check_out"
        cat "$work/station/out.txt"
        return 1
      fi
      refused=$((refused + 1))
      # The damaged table stays beside for a look when something fails.
      rm -rf "$work/before-repair" && mkdir -p "$work/before-repair"
      cp "$table".* "$work/before-repair/"
      if ! "$isamtool" repair "$table" --host >"$work/repair.out" 2>&1; then
        echo "crash: kill $kills: repair failed"
        cat "$work/repair.out"
        return 1
      fi
      repaired=$((repaired + 1))
      # The repair ends with the host check; it must pass right away.
      if check_table >"$work/repair-check.out" 2>&1; then
        repaired_sound=$((repaired_sound + 1))
      else
        echo "crash: kill $kills: the check after the repair failed"
        head -20 "$work/repair-check.out"
        rm -rf "$work/repair-unsound.$kills" && cp -r "$work/before-repair" "$work/repair-unsound.$kills"
        cp "$work/repair.out" "$work/repair-check.out" "$work/repair-unsound.$kills/"
        [ "${CRASH_KEEP_GOING:-0}" = 1 ] || return 1
      fi
    fi
    if ! run_station; then
      echo "crash: kill $kills: the next station failed"
      tail -5 "$work/station/out.txt"
      return 1
    fi
    if [ $((RANDOM % 3)) -eq 0 ] && [ "${CRASH_STOPS:-1}" = 1 ]; then
      local hows=(TERM HUP QUIT PIPE)
      stop_station "${hows[$((RANDOM % 4))]}" || { echo "crash: after kill $kills"; return 1; }
    fi
    if ! WCNODEID=5 "$writer" verify "$work"/LOG.* >"$work/verify.out" 2>&1; then
      echo "crash: kill $kills: acknowledged changes are wrong"
      cat "$work/verify.out"
      [ -f "$work/repair.out" ] && cat "$work/repair.out"
      return 1
    fi
    # The change in progress at the kill, if any.
    sed -n '$s/^begin [a-z]* \([^ ]*\) .*/("\1"/p' "$work/LOG.$i" >>"$work/cut.names"
    if ! check_table >"$work/check.out" 2>&1; then
      # Outside save mode a change cut short is repaired above; in save mode
      # the journal undoes the whole change. No violation is tolerated in
      # save mode; in plain mode only those of the change in progress.
      if [ "$mode" = save ] || grep -v '^note: ' "$work/check.out" |
        grep -v -F -f "$work/cut.names" | grep -q .; then
        echo "crash: kill $kills: the table check failed"
        head -20 "$work/check.out"
        return 1
      fi
      cut_short=$((cut_short + 1))
    fi
  done
  local cut_records=0
  [ -s "$work/cut.names" ] && cut_records=$(grep -o -F -f "$work/cut.names" "$work/check.out" |
    sort -u | wc -l)
  echo "crash ($mode mode): $kills kills survived in $rounds installations, $journals left a journal," \
    "$flagged left InUseFlag set ($refused refused with 10010, $repaired repaired, $repaired_sound of them passed the check right after);" \
    "$cut_short checks found only records of changes cut short ($cut_records such records at the end);" \
    "$stops_signal programs stopped by a signal, $stops_pipe into a closed pipe, all left the table closed"
  tail -1 "$work/verify.out"
}

# The first failing campaign ends the run, so that its files stay for a look.
for mode in ${CRASH_MODES:-save plain}; do
  campaign "$mode" || { status=1; break; }
done
echo "crash: wall time $(($(date +%s) - start)) s"
if [ $status -eq 0 ]; then echo "crash: passed"; else echo "crash: FAILED"; KEEP_SOAK_DIR=1; fi
exit $status
