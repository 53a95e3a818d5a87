# The cached benchmark data, shared by bench/run.sh and bench/writer_probe.sh.
# The caller sets $cache (the cache folder), $mkdemo, $bin (the release
# build's bench folder) and $names (the length of a new name list).

# Sets the environment of the installation in $1 (mkdemo's DEMO.ENV).
use_installation() {
  unset WCHOME WCNODEID
  set -a
  source "$1/DEMO.ENV"
  set +a
  export WCNODEID=1
}

# The installation's database directory (where ALLFILES.DAT is).
db_dir() { dirname "$(find "$1" -maxdepth 4 -iname allfiles.dat -print -quit)"; }

# The cache folder of size $1 (short: mkdemo hands the engine host paths,
# and the engine's file names are limited to 64 characters).
label() {
  local n=$1
  if (( n % 1000000 == 0 )); then echo "$((n / 1000000))m"
  elif (( n % 1000 == 0 )); then echo "$((n / 1000))k"
  else echo "$n"; fi
}

prepare() {
  local n=$1 dir; dir="$cache/$(label "$1")"
  if [[ -f "$dir/ready" ]]; then return; fi
  echo "preparing $n files in $dir" >&2
  rm -rf "$dir"
  mkdir -p "$dir/work"
  "$mkdemo" "$dir/h" --files "$n" --areas 200 --seed 1 >/dev/null
  use_installation "$dir/h"
  "$bin/bench_sqlite_load" "$dir/files.sqlite" >/dev/null
  "$bin/bench_sqlite_cases" "$dir/files.sqlite" names "$names" >"$dir/names.rsp"
  local db; db=$(db_dir "$dir/h")
  mkdir -p "$dir/pristine"
  cp "$db"/ALLFILES.* "$dir/pristine/"
  cp "$dir/files.sqlite" "$dir/pristine/"
  touch "$dir/ready"
}

# Puts the database files and the SQLite copy back as they were made, and
# the host's network type ($2) and save mode ($3) into MAKEWILD.DAT.
restore() {
  local dir="$cache/$(label "$1")" db; db=$(db_dir "$dir/h")
  cp "$dir/pristine"/ALLFILES.* "$db/"
  cp "$dir/pristine/files.sqlite" "$dir/"
  rm -f "$dir/files.sqlite-wal" "$dir/files.sqlite-shm"
  set_host_mode "$dir" "$2" "$3"
}

# MAKEWILD.DAT: NetworkType at offset 687, FileDbSaveMode at 688 (2 = save).
set_host_mode() {
  local config; config=$(find "$1/h" -maxdepth 3 -iname makewild.dat -print -quit)
  printf "\\x$(printf %02x "$2")\\x$(printf %02x "$3")" |
    dd of="$config" bs=1 seek=687 conv=notrunc status=none
}

