#!/usr/bin/env bash
# Cross-builds brindleck-check.exe (MinGW-w64, statically linked) and packs
# it with the list files, the example models and a README for Windows users:
#
#     scripts/build_windows_zip.sh [BUILD_DIR]     (default: build-windows)
#
# writes BUILD_DIR/brindleck-check-VERSION-windows-x86_64.zip, whose one
# folder unpacks beside wherever it is saved.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

build=${1:-build-windows}
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target brindleck-check

version=$(sed -n 's/.*kBrindleckVersion = "v\(.*\)";$/\1/p' "$build/generated/brindleck_version.h")
name="brindleck-check-$version-windows-x86_64"
stage="$build/zip/$name"
rm -rf "$build/zip"
mkdir -p "$stage"
cp "$build/checker/brindleck-check.exe" data/rbvol.txt data/3dpatchvol.txt "$stage/"
cp -r examples "$stage/examples"
# Text files in the lines Windows editors expect.
sed 's/$/\r/' packaging/windows/README.txt >"$stage/README.txt"
sed 's/$/\r/' examples/README.md >"$stage/examples/README.md"
x86_64-w64-mingw32-strip "$stage/brindleck-check.exe"
rm -f "$build/$name.zip"
(cd "$build/zip" && cmake -E tar cf "../$name.zip" --format=zip "$name")
echo "$build/$name.zip"
