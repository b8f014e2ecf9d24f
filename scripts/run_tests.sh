#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test, then builds
# and runs the tests again under AddressSanitizer and UndefinedBehaviorSanitizer,
# the threaded ones under ThreadSanitizer, and every fuzz target briefly; last
# builds the Debian package, checks it and tries it installed. The Windows
# build is cross-built and tested under Wine after the first pass.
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
# The window's tests again with each set of fonts a Debian machine may have.
scripts/run_font_sets.sh build

# brindleck-check.exe cross-built for Windows, its tests and the golden
# examples under Wine; its JSON against the checker just built.
scripts/run_windows_tests.sh build-windows build

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DBRINDLECK_WERROR=ON -DBRINDLECK_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

# The checker and the window read models on a second thread: the tests of
# the read-ahead, of runs called off with files still read ahead, and of the
# checker again under ThreadSanitizer.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDLECK_WERROR=ON -DBRINDLECK_BUILD_WINDOW=OFF \
  -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build build-tsan -j "$jobs" --target read_ahead_test report_runs_test run_test checker_test brindleck-check
TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/read_ahead_test --gtest_brief=1
TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/report_runs_test --gtest_brief=1
TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/run_test --gtest_brief=1
TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/checker_test --gtest_brief=1

# Every fuzz target briefly, so that a regression they would find fails the
# build; scripts/run_fuzzers.sh alone runs them for ten minutes each.
scripts/run_fuzzers.sh "${BRINDLECK_FUZZ_SECONDS:-30}"

# The Debian package: lintian, the desktop entry, and the installed checker
# on the installed sample models (installed here and removed again).
scripts/check_package.sh
