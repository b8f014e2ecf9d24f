#!/usr/bin/env bash
# The window's figures alone: a "Check Folder + Subfolder" run over a
# 20,000-model tree in a fresh window under Xvfb with a window manager, timed
# from the click to the report's first paint and set beside
# `brindleck-check --tree T -o FILE`, its peak memory, and how soon a run
# ends after Esc.
#
#     scripts/run_window_benchmark.sh [--runs N]
#
# The tree takes about 800 MB while the benchmark runs and is removed after.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh time xvfb openbox

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DBRINDLECK_BUILD_BENCHMARKS=ON -DBRINDLECK_BUILD_WINDOW=ON >/dev/null
cmake --build build-bench -j 2 --target brindleck-check brindleck-io-floor brindleck-window-bench >/dev/null

work=$(mktemp -d -t brindleck-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
# shellcheck disable=SC2016
xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24" bash -c '
  openbox >/dev/null 2>&1 &
  sleep 1
  python3 bench/run_figures.py --build build-bench --work "$0" --window-only "$@"
' "$work" "$@" 2> >(grep -v XDG_RUNTIME_DIR >&2)
