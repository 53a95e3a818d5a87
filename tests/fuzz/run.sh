#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan, UBSan) when needed and runs
# each for SECONDS seconds on its corpus.
#
#   tests/fuzz/run.sh SECONDS [TARGET...]
#
# Seeds come from make_seeds (build/fuzz/seeds/<target>); what a run learns
# stays in build/fuzz/corpus/<target>; a crashing input is written to
# build/fuzz/artifacts/<target>/ and the script ends with status 1.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:?usage: tests/fuzz/run.sh SECONDS [TARGET...]}
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(table journal var_record keyword_index host_files)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${FUZZ_BUILD_JOBS:-8}"

build=build/fuzz
rm -rf "$build/seeds"
"$build/tests/fuzz/make_seeds" "$build/seeds"

# Largest seed: an index file of the file database's shape with a few pages.
max_len=65536
status=0
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/$target"
  mkdir -p "$corpus" "$artifacts"
  echo "=== $target: $seconds s"
  log="$build/fuzz-$target.log"
  if "$build/tests/fuzz/${target}_fuzzer" -max_total_time="$seconds" -max_len="$max_len" \
      -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "$corpus" "$build/seeds/$target" >"$log" 2>&1; then
    grep -E "^stat::number_of_executed_units|^Done" "$log" || true
  else
    status=1
    echo "$target: FAILED, see $log and $artifacts/"
    tail -n 40 "$log"
  fi
done
exit $status
