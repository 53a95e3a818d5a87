# Shared by the soak and crash scripts: the built programs, a demo
# installation, and the checks of a database that no station uses.

# The build directory ($BUILD_DIR, else build/default of the repository).
soak_init() {
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  build=${BUILD_DIR:-$root/build/default}
  mkdemo=$build/tools/mkdemo/mkdemo
  isamtool=$build/tools/isamtool/isamtool
  writer=$build/tools/soakwriter/soakwriter
  restamp=$build/restamp/restamp
  tallyrep=$build/tallyrep/tallyrep
  platter=$build/platter/platter
  for program in "$mkdemo" "$isamtool" "$writer" "$restamp" "$tallyrep" "$platter"; do
    if [ ! -x "$program" ]; then
      echo "missing $program: build first (cmake --build --preset default)" >&2
      exit 2
    fi
  done
  work=$(mktemp -d "${TMPDIR:-/tmp}/soak.XXXXXX")
  trap 'soak_cleanup' EXIT
}

soak_cleanup() {
  local pids
  pids=$(jobs -p)
  [ -n "$pids" ] && kill $pids 2>/dev/null
  wait 2>/dev/null
  if [ "${KEEP_SOAK_DIR:-0}" = 1 ]; then echo "kept $work"; else rm -rf "$work"; fi
}

# make_demo FILES [--save-mode]: a network-type-2 installation in $work/demo.
make_demo() {
  local files=$1
  shift
  "$mkdemo" "$work/demo" --files "$files" --network-type 2 "$@" >/dev/null
  # shellcheck disable=SC1091
  source "$work/demo/DEMO.ENV"
  export WCHOME DOSDRIVE_C DOSDRIVE_D DOSDRIVE_E DOSDRIVE_F DOSDRIVE_G
  table=$work/demo/C/WC40/ALLFILES
}

# check_table: the table checker, with the host check (records, keys and
# the keyword index) when isamtool offers it. The host check reads the
# shared table as a station of its own; the plain check reads a copy (a
# read-only open is refused while the dialog file holds the stations'
# slots). Prints the verdict; fails on any violation.
check_table() {
  if "$isamtool" --help | grep -q 'check NAME --host'; then
    WCNODEID=9 "$isamtool" check "$table" --host --station 9
    return
  fi
  local copy=$work/check
  rm -rf "$copy" && mkdir -p "$copy"
  cp "$table.DAT" "$table.IX" "$copy/"
  "$isamtool" check "$copy/ALLFILES"
}
