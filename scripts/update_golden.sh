#!/usr/bin/env bash
# Rewrites the checker's expected output for the bundled examples,
# tests/golden/<case>.txt and <case>.rtf, from the checker as built now.
#
# For deliberate changes only: after a change to what the checker reports, or
# to the examples (scripts/make_examples.py). The golden files are what
# guards the checker's output against changes nobody meant, so read the
# difference (git diff tests/golden) before committing it. Exit statuses are
# not rewritten; they are set in the case table of
# tests/examples_golden_test.cpp, as are the cases themselves.
#
#     scripts/update_golden.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DBRINDLECK_BUILD_WINDOW=OFF >/dev/null
fi
cmake --build "$build" -j2 --target brindleck-check examples_golden_test

# Files of cases that are gone must not stay behind.
find tests/golden -maxdepth 1 -type f \( -name '*.txt' -o -name '*.rtf' \) -delete
BRINDLECK_UPDATE_GOLDEN=1 "$build/tests/examples_golden_test" --gtest_brief=1 --gtest_filter='Examples/*'
# Then compare, as CTest will.
"$build/tests/examples_golden_test" --gtest_brief=1
git status --short tests/golden
