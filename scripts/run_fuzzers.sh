#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan and UBSan) and runs each for
# a bounded time, one after the other; prints executions and time per target.
#
#   scripts/run_fuzzers.sh [SECONDS_PER_TARGET] [TARGET...]
#
# SECONDS_PER_TARGET defaults to 600; the targets default to all of them.
# Inputs the fuzzers find are kept in build-fuzz/corpus/TARGET (the seeds in
# fuzz/corpus/TARGET are only read); a failing input is saved in
# build-fuzz/artifacts/ and the script ends with status 1.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh clang libclang-rt-14-dev

seconds=${1:-600}
[ "$#" -gt 0 ] && shift
targets=("$@")
[ "${#targets[@]}" -eq 0 ] && targets=(fuzz_model_scan fuzz_bitmap_headers fuzz_vol_list fuzz_rtf_round_trip)
build=${BRINDLECK_FUZZ_BUILD:-build-fuzz}
jobs=${BRINDLECK_JOBS:-$(nproc)}

cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DBRINDLECK_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

mkdir -p "$build/artifacts" "$build/logs"
failed=0
printf '%-22s %14s %8s %10s  %s\n' target executions seconds 'exec/s' result
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target"
  log="$build/logs/$target.log"
  start=$(date +%s)
  status=0
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$target-" "$build/corpus/$target" "fuzz/corpus/$target" \
    >"$log" 2>&1 || status=$?
  elapsed=$(($(date +%s) - start))
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  runs=${runs:-$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$log" | tail -n 1)}
  runs=${runs:-0}
  if [ "$status" -eq 0 ]; then
    result=passed
  else
    result="FAILED (status $status, see $log)"
    failed=1
  fi
  printf '%-22s %14s %8s %10s  %s\n' "$target" "$runs" "$elapsed" "$((runs / (elapsed > 0 ? elapsed : 1)))" "$result"
done
if [ "$failed" -ne 0 ]; then
  ls "$build/artifacts" >&2
  exit 1
fi
