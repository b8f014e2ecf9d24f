#!/usr/bin/env bash
# Builds the two Debian packages and checks them: lintian on each (errors
# fail, warnings are shown), the desktop entry, the files each must hold,
# that brindleck-check depends on no Qt library and brindleck on
# brindleck-check, and a run of the installed checker on the installed
# sample models, which must give the report scripts/run_examples.sh gives.
# The packages are installed on this machine for the run and removed again
# afterwards, with whatever they pulled in, so the machine is left as it was.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== Building the packages" >&2
scripts/build_package.sh >"$work/debs.txt"
mapfile -t debs <"$work/debs.txt"
[ "${#debs[@]}" -eq 2 ]
check_deb=${debs[0]}
window_deb=${debs[1]}
for deb in "${debs[@]}"; do
  echo "$deb"
  dpkg-deb --info "$deb"
  dpkg-deb --contents "$deb"
done

echo "== lintian" >&2
lintian --fail-on error "${debs[@]}"

echo "== What each package depends on" >&2
check_depends=$(dpkg-deb --field "$check_deb" Depends)
window_depends=$(dpkg-deb --field "$window_deb" Depends)
echo "brindleck-check: $check_depends"
echo "brindleck: $window_depends"
if grep -Eiq '(^|[ ,])libqt|qt6' <<<"$check_depends"; then
  echo "brindleck-check depends on Qt: $check_depends" >&2
  exit 1
fi
version=$(dpkg-deb --field "$check_deb" Version)
if ! grep -Fq "brindleck-check (= $version)" <<<"$window_depends"; then
  echo "brindleck does not depend on brindleck-check (= $version): $window_depends" >&2
  exit 1
fi

echo "== The files they hold" >&2
dpkg-deb --extract "$check_deb" "$work/check"
dpkg-deb --extract "$window_deb" "$work/window"
check_required=(
  usr/bin/brindleck-check
  usr/libexec/brindleck/brindleck-mend
  usr/share/brindleck/rbvol.txt
  usr/share/brindleck/3dpatchvol.txt
  usr/share/brindleck/brindleck-report-v1.schema.json
  usr/share/man/man1/brindleck-check.1.gz
  usr/share/bash-completion/completions/brindleck-check
  usr/share/doc/brindleck-check/copyright
  usr/share/doc/brindleck-check/changelog.gz
  usr/share/doc/brindleck-check/examples/models
)
window_required=(
  usr/bin/brindleck
  usr/share/applications/brindleck.desktop
  usr/share/icons/hicolor/scalable/apps/brindleck.svg
  usr/share/man/man1/brindleck.1.gz
  usr/share/doc/brindleck/copyright
  usr/share/doc/brindleck/changelog.gz
)
for size in 16 22 24 32 48 64 128 256; do
  window_required+=("usr/share/icons/hicolor/${size}x${size}/apps/brindleck.png")
done
missing=0
for path in "${check_required[@]}"; do
  if [ ! -e "$work/check/$path" ]; then
    echo "missing from brindleck-check: /$path" >&2
    missing=1
  fi
done
for path in "${window_required[@]}"; do
  if [ ! -e "$work/window/$path" ]; then
    echo "missing from brindleck: /$path" >&2
    missing=1
  fi
done
[ "$missing" -eq 0 ]
# The window's package holds nothing of the checker's.
if [ -e "$work/window/usr/bin/brindleck-check" ] || [ -e "$work/window/usr/share/brindleck" ]; then
  echo "brindleck holds files of brindleck-check" >&2
  exit 1
fi
# Each PNG is as large as the folder it lies in says.
for png in "$work"/window/usr/share/icons/hicolor/*x*/apps/brindleck.png; do
  folder=$(basename "$(dirname "$(dirname "$png")")")
  read -r width height < <(python3 -c 'import struct, sys; d = open(sys.argv[1], "rb").read(24); print(*struct.unpack(">II", d[16:24]))' "$png")
  if [ "${width}x${height}" != "$folder" ]; then
    echo "the icon in $folder is ${width}x${height}" >&2
    exit 1
  fi
done
# Each changelog's latest entry is its package's version.
for package in check window; do
  deb=$check_deb
  [ "$package" = window ] && deb=$window_deb
  name=$(dpkg-deb --field "$deb" Package)
  changelog_version=$(zcat "$work/$package/usr/share/doc/$name/changelog.gz" | dpkg-parsechangelog -l - -S Version)
  package_version=$(dpkg-deb --field "$deb" Version)
  if [ "$changelog_version" != "$package_version" ]; then
    echo "$name: the changelog's latest entry is $changelog_version, the package $package_version" >&2
    exit 1
  fi
done
echo "all $((${#check_required[@]} + ${#window_required[@]})) required paths present, icon sizes right, changelogs at $version"

echo "== desktop-file-validate" >&2
desktop-file-validate "$work/window/usr/share/applications/brindleck.desktop"
echo "desktop-file-validate: no complaint"

echo "== The report of the built checker (scripts/run_examples.sh)" >&2
scripts/run_examples.sh >"$work/expected.txt"

echo "== Installing the packages on this machine" >&2
for package in brindleck brindleck-check; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
    echo "$package is installed already; remove it first" >&2
    exit 1
  fi
done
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
# The checker alone first: it installs and runs without the window.
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "$check_deb" >&2

echo "== The installed checker, alone" >&2
[ "$(command -v brindleck-check)" = /usr/bin/brindleck-check ]
brindleck-check --version
if ldd /usr/bin/brindleck-check | grep 'not found'; then
  echo "the installed checker lacks libraries" >&2
  exit 1
fi
if command -v man >/dev/null; then man --where brindleck-check; fi
bash -c 'source /usr/share/bash-completion/completions/brindleck-check && complete -p brindleck-check'

# The same arguments as scripts/run_examples.sh, on the installed models;
# section headings are named from the folder given, so the reports agree.
status=0
brindleck-check --color=always --tree /usr/share/doc/brindleck-check/examples/models >"$work/installed.txt" || status=$?
brindleck-check --tree /usr/share/doc/brindleck-check/examples/models || true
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

# The plan of a mend, made by the installed brindleck-mend that the checker
# becomes for --fix; a dry run changes nothing and exits as the run does.
status=0
brindleck-check --fix --tree /usr/share/doc/brindleck-check/examples/models >"$work/plan.txt" || status=$?
if [ "$status" -ne 1 ] || ! grep -q 'convert' "$work/plan.txt"; then
  echo "the installed --fix ended with $status, or printed no plan:" >&2
  cat "$work/plan.txt" >&2
  exit 1
fi
echo "the installed --fix printed its plan ($(wc -l <"$work/plan.txt") lines)"

echo "== The window, installed beside it" >&2
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "$window_deb" >&2
if ldd /usr/bin/brindleck | grep 'not found'; then
  echo "the installed window lacks libraries" >&2
  exit 1
fi
if command -v man >/dev/null; then man --where brindleck; fi

# The window starts (offscreen) and is still running when stopped.
window_status=0
QT_QPA_PLATFORM=offscreen timeout 5 brindleck /usr/share/doc/brindleck-check/examples/models/clean/ABCD1XYZ.DML ||
  window_status=$?
if [ "$window_status" -ne 124 ]; then
  echo "the window ended with $window_status within 5 seconds" >&2
  exit 1
fi
echo "the window ran offscreen until stopped"
