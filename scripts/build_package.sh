#!/usr/bin/env bash
# Builds the Debian packages in build-package/ (Release, installed under
# /usr): brindleck-check_VERSION_ARCH.deb, the checker without Qt, and
# brindleck_VERSION_ARCH.deb, the window, which depends on it. Prints their
# paths, the checker's first. With --check-only, the window is not built and
# only brindleck-check is made (a CI image needs no Qt to build it).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

window=ON
if [ "${1:-}" = --check-only ]; then
  window=OFF
elif [ "$#" -gt 0 ]; then
  echo "usage: $0 [--check-only]" >&2
  exit 2
fi

build=build-package
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# The optimisation and hardening flags of a Debian build, every hardening
# feature on.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DBRINDLECK_BUILD_WINDOW="$window" -DBUILD_TESTING=OFF "${launcher[@]}" \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >&2
cmake --build "$build" -j "$(nproc)" >&2
rm -f "$build"/brindleck*.deb
(cd "$build" && cpack -G DEB) >&2
realpath "$build"/brindleck-check_*.deb
[ "$window" = OFF ] || realpath "$build"/brindleck_*.deb
