#!/usr/bin/env bash
# Builds the headless checker and checks the bundled example models.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target brindleck-check >&2
status=0
build/checker/brindleck-check --color=always --tree examples/models || status=$?
# 1 means the report found problems, which the examples are made to show.
[ "$status" -le 1 ]
