#!/usr/bin/env bash
# Runs the window's tests once for each set of fonts a Debian machine may
# have, each through a private fontconfig configuration that shows only the
# fonts of the packages named, so nothing needs removing from the machine:
#
#   scripts/run_font_sets.sh [BUILD_DIR]
#
# BUILD_DIR (default build) must hold the built window tests. The
# sets with fonts-noto-mono (whose "Noto Sans Mono" does not call itself
# fixed-pitch) run only where that package is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh fonts-dejavu-core fonts-noto-core fonts-liberation2

build=$(realpath "${1:-build}")
test_programs=()
for subject in start layout lists run run_under_way save command_line find stale; do
  test_programs+=("$build/tests/window_${subject}_test")
done
test_programs+=("$build/tests/report_box_test")
# The mend's window test, in builds with the mend.
if [ -x "$build/tests/window_mend_test" ]; then test_programs+=("$build/tests/window_mend_test"); fi
for program in "${test_programs[@]}"; do
  [ -x "$program" ] || { echo "no $program: build the window's tests first" >&2; exit 2; }
done
work=$build/font-sets
rm -rf "$work"

sets=(
  "fonts-dejavu-core"  # a bare machine: what fontconfig itself depends on
  "fonts-noto-core"    # no monospace face at all: the font checks skip
  "fonts-noto-core fonts-dejavu-core"
  "fonts-liberation2"
  "fonts-dejavu-core fonts-noto-core fonts-liberation2"
  "fonts-noto-core fonts-noto-mono"
  "fonts-dejavu-core fonts-noto-core fonts-liberation2 fonts-noto-mono"
)

failed=0
for set in "${sets[@]}"; do
  name=${set// /+}
  missing=()
  for package in $set; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || missing+=("$package")
  done
  if [ "${#missing[@]}" -ne 0 ]; then
    printf '%-70s not installed: %s\n' "$name" "${missing[*]}"
    continue
  fi
  folder=$work/$name
  mkdir -p "$folder/fonts"
  for package in $set; do
    { dpkg -L "$package" | grep -E '\.(ttf|otf|pfb)$' || true; } | while read -r file; do ln -sf "$file" "$folder/fonts/"; done
  done
  cat >"$folder/fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$folder/fonts</dir>
  <cachedir>$folder/cache</cachedir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
</fontconfig>
EOF
  monospace=$(FONTCONFIG_FILE=$folder/fonts.conf fc-match -f '%{family[0]}' monospace 2>/dev/null || echo '?')
  status=0
  : >"$folder/log"
  for program in "${test_programs[@]}"; do
    FONTCONFIG_FILE=$folder/fonts.conf QT_QPA_PLATFORM=offscreen "$program" --gtest_brief=1 \
      >>"$folder/log" 2>&1 || status=$?
  done
  summary=$(grep -E '^\[  (PASSED|SKIPPED|FAILED) *\] [0-9]+ test' "$folder/log" |
    sed 's/^\[ *\([A-Z]*\) *\] \([0-9]*\).*/\1 \2/' |
    awk '{n[$1] += $2} END {for (k in n) printf "%s%d %s", (c++ ? ", " : ""), n[k], tolower(k)}')
  printf '%-70s monospace: %-18s %s\n' "$name" "$monospace" "$summary"
  if [ "$status" -ne 0 ]; then
    grep -E 'Failure|FAILED' "$folder/log" >&2
    failed=1
  fi
done
exit "$failed"
