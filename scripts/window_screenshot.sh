#!/usr/bin/env bash
# Starts the window under a virtual X server on the bundled example models and
# saves a picture of it to docs/window.png (or the file given as argument).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh xvfb x11-apps imagemagick

build=${BRINDLECK_BUILD_DIR:-build}
output=${1:-docs/window.png}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target brindleck
mkdir -p "$(dirname "$output")"
program=$(realpath "$build/main_window/brindleck")
target=$(realpath "$(dirname "$output")")/$(basename "$output")

# A copy of the examples in a fresh folder, so that the directory list shows
# nothing of the machine's own folders.
scratch=$(mktemp -d -t brindleck.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
cp -r examples/models "$scratch/examples"

# Inside the virtual server the window opens on examples/problems with every
# example model named on its command line, those of problems first, so it
# shows their report.
# shellcheck disable=SC2016
xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24" bash -c '
  set -euo pipefail
  program=$1 target=$2 examples=$3
  cd "$examples/problems"
  mapfile -t models < <(find . -iname "*.dml" | sort; find .. -path ../problems -prune -o -iname "*.dml" -print | sort)
  "$program" "${models[@]}" &
  window=$!
  trap "kill $window 2>/dev/null || true" EXIT
  for _ in $(seq 100); do
    xwd -silent -name Brindleck -out /dev/null 2>/dev/null && break
    sleep 0.1
  done
  sleep 1  # let the first paint finish
  xwd -silent -name Brindleck | convert xwd:- "png:$target"
' bash "$program" "$target" "$scratch/examples" 2> >(grep -v XDG_RUNTIME_DIR >&2)
echo "Saved $output"
