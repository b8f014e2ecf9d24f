#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when missing.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  qt6-base-dev
  # The window watches the X display for its window destroyed from outside.
  libxcb1-dev
  # The fonts most desktops have, for the window's tests; Noto Sans Mono does
  # not call itself fixed-pitch, which the report box must cope with.
  fonts-noto-core fonts-noto-mono
  python3
  librsvg2-bin help2man dpkg-dev lintian desktop-file-utils
  # The JSON report is read back and validated against its schema; real BMP
  # variants are written for the tests of invalid-bitmap reasons.
  nlohmann-json3-dev python3-jsonschema imagemagick
  # The JUnit document is read back as CI dashboards read it; the CI recipes
  # are read as their runners read them.
  python3-junitparser python3-yaml
  # brindleck-check.exe: cross-built with MinGW-w64 and run under Wine.
  g++-mingw-w64-x86-64-posix wine wine64
  # The mend decodes, quantises and maps images with Magick++ and hashes its
  # journal with Nettle; its tests read the converted files back with Pillow
  # and make their PNGs, bombs among them, with zlib.
  libmagick++-6.q16-dev nettle-dev python3-pil zlib1g-dev
)
[ "$#" -gt 0 ] && packages+=("$@")

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
    missing+=("$package")
  fi
done
[ "${#missing[@]}" -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}" >&2
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
