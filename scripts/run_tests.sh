#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test, then builds
# and runs the tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# The benchmarks are built here too, so they keep compiling; only
# scripts/run_benchmarks.sh runs them.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDLECK_WERROR=ON -DBRINDLECK_BUILD_BENCHMARKS=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DBRINDLECK_WERROR=ON -DBRINDLECK_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

# Every fuzz target briefly, so that a regression they would find fails the
# build; scripts/run_fuzzers.sh alone runs them for ten minutes each.
scripts/run_fuzzers.sh "${BRINDLECK_FUZZ_SECONDS:-30}"
