#!/usr/bin/env bash
# Builds the Debian package brindleck_VERSION_ARCH.deb in build-package/
# (Release, window included, installed under /usr) and prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

build=build-package
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# The optimisation and hardening flags of a Debian build, every hardening
# feature on.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DBRINDLECK_BUILD_WINDOW=ON -DBUILD_TESTING=OFF "${launcher[@]}" \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >&2
cmake --build "$build" -j "$(nproc)" >&2
rm -f "$build"/brindleck_*.deb
(cd "$build" && cpack -G DEB) >&2
realpath "$build"/brindleck_*.deb
