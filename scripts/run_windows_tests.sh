#!/usr/bin/env bash
# Cross-builds brindleck-check.exe and its Windows tests with MinGW-w64 and
# runs them under Wine, in a throw-away Wine prefix: the tests of the Win32
# platform side and of the path helpers, the golden examples (the Linux
# golden files with the Windows separator, see
# tests/windows/examples_golden_windows_test.cpp), a whole drive checked from
# its root through a drive letter mapped to a copy of the examples, and the
# JSON document against the Linux checker's.
#
#     scripts/run_windows_tests.sh [WINDOWS_BUILD_DIR [LINUX_BUILD_DIR]]
#                                  (default: build-windows, build)
#
# Without a Linux checker built in LINUX_BUILD_DIR the JSON comparison is
# skipped, and says so.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

build=${1:-build-windows}
linux_build=${2:-build}
jobs=$(nproc)

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$jobs"

# Wine keeps its machine in a prefix; this one is made for the run and
# removed after it, with the Wine server that served it. No Mono or Gecko is
# offered to install, and Wine says nothing of its own.
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/brindleck-wine.XXXXXX")
drive_copy=$(mktemp -d "${TMPDIR:-/tmp}/brindleck-drive.XXXXXX")
json=$(mktemp -d "${TMPDIR:-/tmp}/brindleck-json.XXXXXX")
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX" "$drive_copy" "$json"
}
trap cleanup EXIT
wineboot --init >/dev/null 2>&1
wine=$(command -v wine64 || command -v wine)

# A drive letter for a copy of the examples, for a run at a drive's root.
cp -r examples/models/. "$drive_copy/"
ln -s "$drive_copy" "$WINEPREFIX/dosdevices/y:"
export BRINDLECK_TEST_DRIVE=Y:

ctest --test-dir "$build" --output-on-failure

# The mend is not in the Windows build: --fix and --undo say so, exit 2.
not_available() {
  local option=$1 status=0 message
  shift
  message=$("$wine" "$build/checker/brindleck-check.exe" "$@" 2>&1 >/dev/null) || status=$?
  if [ "$status" -ne 2 ] || [ "$message" != "brindleck-check: $option is not available in the Windows build" ]; then
    echo "$option under Wine: exit $status, \"$message\"" >&2
    exit 1
  fi
  echo "$option: not available in the Windows build, exit 2"
}
not_available --fix --fix --tree examples/models
not_available --undo --undo=journal.txt

# The JSON document: the Linux checker's, with each "/" of a path as "\"
# (written "\\" in JSON, which escapes a backslash), from the same run. The
# "/" of the Linux document are all in paths: the examples' names hold none.
linux_check="$linux_build/checker/brindleck-check"
if [ ! -x "$linux_check" ]; then
  echo "run_windows_tests.sh: no Linux checker at $linux_check: the JSON documents are not compared" >&2
  exit 0
fi
exe="$build/checker/brindleck-check.exe"
compare_json() {
  local name=$1
  shift
  local linux_status=0 windows_status=0
  "$linux_check" --lists data --json - "$@" >"$json/$name.linux.json" || linux_status=$?
  local windows_args=()
  for arg in "$@"; do windows_args+=("${arg//\//\\}"); done
  "$wine" "$exe" --lists data --json - "${windows_args[@]}" >"$json/$name.windows.json" || windows_status=$?
  sed 's|/|\\\\|g' "$json/$name.linux.json" >"$json/$name.want.json"
  if [ "$linux_status" -ne "$windows_status" ] || ! cmp -s "$json/$name.want.json" "$json/$name.windows.json"; then
    echo "JSON of $name: Linux status $linux_status, Windows status $windows_status" >&2
    diff "$json/$name.want.json" "$json/$name.windows.json" | head -20 >&2 || true
    return 1
  fi
  echo "JSON of $name: the same but for the separator"
}
compare_json Tree --tree examples/models
compare_json TreeProblemsOnlyMappedDefaults --problems-only --mapped-defaults --tree examples/models
compare_json FolderProblems --folder examples/models/problems
compare_json Files examples/models/clean/ABCD1XYZ.DML examples/models/problems/JKLM1XYZ.DML
