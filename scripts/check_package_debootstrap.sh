#!/usr/bin/env bash
# Opt-in, not run by CI: builds the Debian packages, installs them into a clean
# Debian 12 (bookworm) root made by debootstrap (without recommended
# packages, so its own dependencies must be enough) and checks the installed
# sample models there; the report must be the one scripts/run_examples.sh
# gives. Needs root and access to a Debian mirror: the first one this
# machine's apt sources name for bookworm, or BRINDLECK_DEBIAN_MIRROR.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh debootstrap

if [ "$(id -u)" -ne 0 ]; then
  echo "debootstrap and chroot need root" >&2
  exit 2
fi

mirror=${BRINDLECK_DEBIAN_MIRROR:-}
if [ -z "$mirror" ]; then
  # deb822 sources ("URIs: ..." beside "Suites: bookworm ...") or one-line ones.
  mirror=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '
    /^URIs:/ { uri = $2 }
    /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == "bookworm" && uri != "") { print uri; exit } }')
fi
if [ -z "$mirror" ]; then
  mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
    awk '$1 == "deb" && $3 == "bookworm" { print $2; exit }')
fi
if [ -z "$mirror" ]; then
  echo "no Debian mirror for bookworm in the apt sources; set BRINDLECK_DEBIAN_MIRROR" >&2
  exit 2
fi

mapfile -t debs < <(scripts/build_package.sh)
[ "${#debs[@]}" -eq 2 ]
expected=$(scripts/run_examples.sh)

root=$(mktemp -d)
cleanup() {
  umount "$root/proc" 2>/dev/null || true
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT

echo "== debootstrap bookworm from $mirror" >&2
debootstrap --variant=minbase bookworm "$root" "$mirror" >&2
mount -t proc proc "$root/proc"
cp "${debs[@]}" "$root/tmp/"
in_root() { chroot "$root" env LC_ALL=C.UTF-8 PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"; }

echo "== Installing $(basename "${debs[0]}") and $(basename "${debs[1]}") there" >&2
in_root apt-get update -qq >&2
DEBIAN_FRONTEND=noninteractive in_root apt-get install -y -qq --no-install-recommends \
  "/tmp/$(basename "${debs[0]}")" "/tmp/$(basename "${debs[1]}")" >&2
in_root dpkg-query -W -f='${Package} ${Version}\n' brindleck brindleck-check

echo "== The installed checker on the installed sample models" >&2
in_root brindleck-check --version
status=0
installed=$(in_root brindleck-check --color=always --tree /usr/share/doc/brindleck-check/examples/models) || status=$?
echo "exit status of the installed run: $status"
if [ "$status" -ne 1 ]; then
  echo "the installed run ended with $status, not 1 (problems found)" >&2
  exit 1
fi
if [ "$installed" != "$expected" ]; then
  echo "the installed run's report differs from scripts/run_examples.sh's:" >&2
  diff <(echo "$expected") <(echo "$installed") >&2 || true
  exit 1
fi
echo "the installed run's report is the one scripts/run_examples.sh gives"

# The window starts (offscreen) and is still running when stopped.
window_status=0
in_root env QT_QPA_PLATFORM=offscreen timeout 5 brindleck /usr/share/doc/brindleck-check/examples/models/clean/ABCD1XYZ.DML ||
  window_status=$?
if [ "$window_status" -ne 124 ]; then
  echo "the window ended with $window_status within 5 seconds" >&2
  exit 1
fi
echo "the window ran offscreen until stopped"
