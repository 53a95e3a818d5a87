#!/usr/bin/env bash
# The Debian package as a user gets it: builds the install preset, makes the
# package with `cpack -G DEB`, checks its contents and Depends with dpkg-deb,
# unpacks it into a temporary root and runs the unpacked programs and tools
# on a fresh demo installation (line mode). Run by .ci/run.
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() {
  echo "package check: FAILED: $*" >&2
  exit 1
}

cmake --preset install >/dev/null
cmake --build --preset install -j "${PACKAGE_BUILD_JOBS:-$(nproc)}"
rm -f build/install/*.deb build/install/*.ddeb
(cd build/install && cpack -G DEB >/dev/null 2>&1) || fail "cpack -G DEB"
deb=$(ls build/install/wcfiletools_*.deb)
debug_deb=$(ls build/install/wcfiletools-dbgsym_*.ddeb)
echo "package check: $deb ($(stat -c %s "$deb") bytes), $debug_deb"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- Contents: the programs, the tools and their man pages, nothing else.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort >"$work/files"
printf '%s\n' ./usr/bin/{isamtool,mkdemo,platter,restamp,tallyrep} \
  ./usr/share/man/man1/{mkdemo,platter,restamp,tallyrep}.1 ./usr/share/man/man8/isamtool.8 |
  sort >"$work/expected"
diff -u "$work/expected" "$work/files" || fail "the package holds other files than expected"

# --- Depends: every shared library the binaries load directly belongs to a
# package that Depends names, and nothing of the tests or benchmarks.
depends=$(dpkg-deb -f "$deb" Depends)
echo "package check: Depends: $depends"
dpkg-deb -x "$deb" "$work/root"
depends_packages=$(tr ',' '\n' <<<"$depends" | awk '{ print $1 }')
arch=$(dpkg --print-architecture)
for program in "$work"/root/usr/bin/*; do
  for library in $(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    owner=$(dpkg -S "*/$library" 2>/dev/null | sed -n "s/^\([^:]*\):$arch: .*/\1/p" | head -1)
    [ -n "$owner" ] || fail "no package of this machine holds $library"
    grep -qxF "$owner" <<<"$depends_packages" || fail "$library ($owner) is not in Depends"
  done
done
if grep -Eiq 'gtest|gmock|benchmark|sqlite' <<<"$depends"; then
  fail "Depends names a test or benchmark library"
fi
dpkg-deb -c "$debug_deb" >"$work/debug-files"
grep -q '/usr/lib/debug/.build-id/.*\.debug$' "$work/debug-files" ||
  fail "the -dbgsym package holds no debug information"

# --- The man pages format without warnings.
if command -v groff >/dev/null; then
  for page in "$work"/root/usr/share/man/man*/*; do
    warnings=$(groff -man -ww -z "$page" 2>&1)
    [ -z "$warnings" ] || fail "$page: $warnings"
  done
fi

# --- The unpacked programs on a demo installation.
bin="$work/root/usr/bin"
"$bin/isamtool" --version
"$bin/mkdemo" --version
"$bin/mkdemo" "$work/demo" --files=400 --areas=6 >/dev/null
(
  set -e
  . "$work/demo/DEMO.ENV"
  cd "$work/demo"
  "$bin/tallyrep" >"$work/tallyrep.out"
  # Both reports count every record of the demo; their lines end in CR LF.
  total=$(tr -d '\r' <TALLYREP.TXT | awk '$1 == "TOTAL:" { gsub(",", "", $2); print $2 }')
  [ "$total" = 400 ] || fail "TALLYREP.TXT counts '$total' files, not 400"
  [ -s TALLYREP.BBS ] || fail "no TALLYREP.BBS"
  "$bin/platter" >"$work/platter.out"
  total=$(tr -d '\r' <PLATTER.TXT | awk '$1 ~ /:$/ { gsub(",", "", $2); n += $2 } END { print n }')
  [ "$total" = 400 ] || fail "PLATTER.TXT counts '$total' files, not 400"
  if grep -qv $'\r$' TALLYREP.TXT PLATTER.TXT; then fail "a report line does not end in CR LF"; fi
  "$bin/restamp" @RESTAMP.LST >"$work/restamp.out"
  "$bin/restamp" @- <RESTAMP.LST >"$work/restamp-stdin.out"
  cmp -s "$work/restamp.out" "$work/restamp-stdin.out" || fail "restamp @- differs from @RESTAMP.LST"
  grep -q "^New size of " "$work/restamp.out" || fail "restamp refreshed nothing"
  "$bin/isamtool" check C/WC40/ALLFILES --host >"$work/check.out" ||
    fail "isamtool check after the runs: $(head -5 "$work/check.out")"
)
echo "package check: tallyrep and platter: 400 files counted," \
  "restamp: $(grep -c '^New size of ' "$work/restamp.out") of $(grep -c . "$work/demo/RESTAMP.LST") names refreshed," \
  "isamtool check: $(tail -1 "$work/check.out")"
echo "package check: passed"
