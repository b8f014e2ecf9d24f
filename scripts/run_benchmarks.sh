#!/usr/bin/env bash
# Builds the benchmarks (Release, in build-bench), generates synthetic trees
# of 5,000 to 40,000 models in a temporary folder, runs every benchmark and
# prints the table of figures, values and goals.
#
#     scripts/run_benchmarks.sh [--runs N] [--scale | --floor-only | --ci-outputs-only | --window-only]
#
# The trees take about 3 GB while the benchmarks run and are removed after.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh time

# The report box figure needs the Qt window; without Qt the rest still runs.
window=ON
dpkg-query -W -f='${Status}' qt6-base-dev 2>/dev/null | grep -q 'ok installed' || window=OFF
targets=(brindleck-check brindleck-io-floor brindleck-kernels-bench brindleck-lead-index-bench)
# The CI outputs' figure needs only the checker (and the floor, which reads
# the tree once before the timings).
if [[ " $* " == *" --ci-outputs-only "* || " $* " == *" --floor-only "* ]]; then
  window=OFF
  targets=(brindleck-check brindleck-io-floor)
fi

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DBRINDLECK_BUILD_BENCHMARKS=ON -DBRINDLECK_BUILD_WINDOW="$window" >/dev/null
[ "$window" = ON ] && targets+=(brindleck-report-box-bench)
cmake --build build-bench -j 2 --target "${targets[@]}" >/dev/null

work=$(mktemp -d -t brindleck-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
python3 bench/run_figures.py --build build-bench --work "$work" "$@"
