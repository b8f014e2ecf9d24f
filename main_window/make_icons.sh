#!/usr/bin/env bash
# Renders the window's icon, icons/brindleck.svg, as the PNG sizes desktops
# use (icons/brindleck-SIZE.png; the 32-pixel one is also the window's own
# icon). Run it again after changing the drawing; with --check it only tells
# whether the PNG files are up to date.
set -euo pipefail
cd "$(dirname "$0")/icons"

sizes=(16 22 24 32 48 64 128 256)

check=false
[ "${1:-}" = --check ] && check=true

if $check && ! command -v rsvg-convert >/dev/null; then
  echo "skipped: rsvg-convert (librsvg2-bin, installed by scripts/setup.sh) is not installed" >&2
  exit 77
fi

out=.
if $check; then
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
fi
for size in "${sizes[@]}"; do
  rsvg-convert --width "$size" --height "$size" --format png brindleck.svg --output "$out/brindleck-$size.png"
done
$check || exit 0

stale=0
for size in "${sizes[@]}"; do
  if ! cmp -s "$out/brindleck-$size.png" "brindleck-$size.png"; then
    echo "main_window/icons/brindleck-$size.png is not the rendering of brindleck.svg" >&2
    stale=1
  fi
done
for file in brindleck-*.png; do
  size=${file#brindleck-}
  size=${size%.png}
  if [[ " ${sizes[*]} " != *" $size "* ]]; then
    echo "main_window/icons/$file is no size this script renders" >&2
    stale=1
  fi
done
[ "$stale" -eq 0 ] || echo "Run main_window/make_icons.sh to render them again." >&2
exit "$stale"
