#!/usr/bin/env bash
# Builds the Debian package and checks it: lintian (errors fail, warnings are
# shown), the desktop entry, the files it must hold, and a run of the
# installed checker on the installed sample models, which must give the
# report scripts/run_examples.sh gives. The package is installed on this
# machine for the run and removed again afterwards, with whatever it pulled
# in, so the machine is left as it was.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== Building the package" >&2
deb=$(scripts/build_package.sh)
echo "$deb"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"

echo "== lintian" >&2
lintian --fail-on error "$deb"

echo "== The files it holds" >&2
dpkg-deb --extract "$deb" "$work/root"
required=(
  usr/bin/brindleck
  usr/bin/brindleck-check
  usr/share/brindleck/rbvol.txt
  usr/share/brindleck/3dpatchvol.txt
  usr/share/applications/brindleck.desktop
  usr/share/icons/hicolor/scalable/apps/brindleck.svg
  usr/share/man/man1/brindleck.1.gz
  usr/share/man/man1/brindleck-check.1.gz
  usr/share/bash-completion/completions/brindleck-check
  usr/share/doc/brindleck/copyright
  usr/share/doc/brindleck/changelog.gz
  usr/share/doc/brindleck/examples/models
)
for size in 16 22 24 32 48 64 128 256; do
  required+=("usr/share/icons/hicolor/${size}x${size}/apps/brindleck.png")
done
missing=0
for path in "${required[@]}"; do
  if [ ! -e "$work/root/$path" ]; then
    echo "missing from the package: /$path" >&2
    missing=1
  fi
done
[ "$missing" -eq 0 ]
# Each PNG is as large as the folder it lies in says.
for png in "$work"/root/usr/share/icons/hicolor/*x*/apps/brindleck.png; do
  folder=$(basename "$(dirname "$(dirname "$png")")")
  read -r width height < <(python3 -c 'import struct, sys; d = open(sys.argv[1], "rb").read(24); print(*struct.unpack(">II", d[16:24]))' "$png")
  if [ "${width}x${height}" != "$folder" ]; then
    echo "the icon in $folder is ${width}x${height}" >&2
    exit 1
  fi
done
# The changelog's latest entry is the package's version.
changelog_version=$(zcat "$work/root/usr/share/doc/brindleck/changelog.gz" | dpkg-parsechangelog -l - -S Version)
package_version=$(dpkg-deb --field "$deb" Version)
if [ "$changelog_version" != "$package_version" ]; then
  echo "the changelog's latest entry is $changelog_version, the package $package_version" >&2
  exit 1
fi
echo "all ${#required[@]} required paths present, icon sizes right, changelog at $package_version"

echo "== desktop-file-validate" >&2
desktop-file-validate "$work/root/usr/share/applications/brindleck.desktop"
echo "desktop-file-validate: no complaint"

echo "== The report of the built checker (scripts/run_examples.sh)" >&2
scripts/run_examples.sh >"$work/expected.txt"

echo "== Installing the package on this machine" >&2
if dpkg-query -W -f='${Status}' brindleck 2>/dev/null | grep -q 'ok installed'; then
  echo "brindleck is installed already; remove it first" >&2
  exit 1
fi
installed_packages() {
  dpkg-query -W -f='${Status} ${Package}\n' | awk '$3 == "installed" { print $4 }' | LC_ALL=C sort
}
installed_packages >"$work/before.txt"
remove_again() {
  installed_packages >"$work/after.txt"
  mapfile -t added < <(LC_ALL=C comm -13 "$work/before.txt" "$work/after.txt")
  if [ "${#added[@]}" -gt 0 ]; then
    echo "== Removing ${added[*]}" >&2
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get remove -y -qq "${added[@]}" >&2
  fi
  rm -rf "$work"
}
trap remove_again EXIT
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "$deb" >&2

echo "== The installed programs" >&2
[ "$(command -v brindleck-check)" = /usr/bin/brindleck-check ]
brindleck-check --version
if ldd /usr/bin/brindleck /usr/bin/brindleck-check | grep 'not found'; then
  echo "the installed programs lack libraries" >&2
  exit 1
fi
if command -v man >/dev/null; then man --where brindleck brindleck-check; fi
bash -c 'source /usr/share/bash-completion/completions/brindleck-check && complete -p brindleck-check'

# The same arguments as scripts/run_examples.sh, on the installed models;
# section headings are named from the folder given, so the reports agree.
status=0
brindleck-check --color=always --tree /usr/share/doc/brindleck/examples/models >"$work/installed.txt" || status=$?
brindleck-check --tree /usr/share/doc/brindleck/examples/models || true
echo "exit status of the installed run: $status"
if [ "$status" -ne 1 ]; then
  echo "the installed run ended with $status, not 1 (problems found)" >&2
  exit 1
fi
if ! cmp -s "$work/expected.txt" "$work/installed.txt"; then
  echo "the installed run's report differs from scripts/run_examples.sh's:" >&2
  diff "$work/expected.txt" "$work/installed.txt" >&2 || true
  exit 1
fi
echo "the installed run's report is the one scripts/run_examples.sh gives ($(wc -l <"$work/installed.txt") lines)"

# The window starts (offscreen) and is still running when stopped.
window_status=0
QT_QPA_PLATFORM=offscreen timeout 5 brindleck /usr/share/doc/brindleck/examples/models/clean/ABCD1XYZ.DML ||
  window_status=$?
if [ "$window_status" -ne 124 ]; then
  echo "the window ended with $window_status within 5 seconds" >&2
  exit 1
fi
echo "the window ran offscreen until stopped"
