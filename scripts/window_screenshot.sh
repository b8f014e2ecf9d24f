#!/usr/bin/env bash
# Pictures of the window, taken under a virtual X server with a window
# manager (openbox), saved into docs/ (or the folder given as argument):
#
#   window.png               the window at its first size, with the report of
#                            every example model
#   window-maximised.png     the same window maximised: the report box takes
#                            the room, and its status column shows whole
#   window-save-dialog.png   Save Report's dialog over it, a name typed
#                            without extension
#   window-cancelled.png     a "Check Folder + Subfolder" run over a
#                            20,000-model tree, called off with Esc
#   window-small-screen.png  a 1280x800 screen at display scale 1.5: the
#                            window moved in from its first place to fit
#   window-details.png       the details dialog of a bitmap line of the
#                            examples' report, opened with the keyboard
#   window-dark.png          the examples' report under a dark style: every
#                            status in a hue that reads on the dark box
#   window-find.png          the find bar (Ctrl+F) finding a name, with
#                            "Show only problems" ticked
#   window-mend.png          the plan of the examples' mend (Ctrl+M), before
#                            anything is applied
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh xvfb x11-apps imagemagick openbox xdotool adwaita-qt6

build=${BRINDLECK_BUILD_DIR:-build}
output=${1:-docs}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j 2 --target brindleck
mkdir -p "$output"
program=$(realpath "$build/main_window/brindleck")
target=$(realpath "$output")

# A copy of the examples and a large generated tree in a fresh folder, so
# that the directory list shows nothing of the machine's own folders.
scratch=$(mktemp -d -t brindleck.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
cp -r examples/models "$scratch/examples"
echo "Generating a 20,000-model tree for the cancelled run" >&2
python3 scripts/make_bench_tree.py "$scratch/pack" --models 20000 >/dev/null
# Openbox with one key of our own: Super+M maximises the active window.
cat >"$scratch/rc.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <keyboard>
    <keybind key="W-m"><action name="ToggleMaximize"/></keybind>
  </keyboard>
</openbox_config>
EOF

# Runs a shell script inside a virtual X server of the given size, with
# openbox and two functions: start (the program in a folder, waits for its
# window and gives its id) and shot (a window, or "root" for the screen).
session() {
  local size=$1 script=$2
  shift 2
  # shellcheck disable=SC2016
  xvfb-run --auto-servernum --server-args="-screen 0 ${size}x24" bash -c '
    set -euo pipefail
    program=$1 target=$2 scratch=$3 script=$4
    shift 4
    openbox --config-file "$scratch/rc.xml" >/dev/null 2>&1 &
    sleep 1
    start() {
      local folder=$1
      shift
      (cd "$folder" && exec "$program" "$@") &
      app=$!
      window=$(xdotool search --sync --onlyvisible --name "^Brindleck" | head -1)
      sleep 1.5  # the window manager places it, the first paint finishes
      xdotool windowactivate --sync "$window"
      sleep 0.5
    }
    shot() {
      if [ "$1" = root ]; then xwd -silent -root; else xwd -silent -id "$1"; fi | convert xwd:- "png:$target/$2"
      echo "Saved $target/$2" >&2
    }
    eval "$script"
    kill "$app" 2>/dev/null || true
  ' bash "$program" "$target" "$scratch" "$script" "$@" 2> >(grep -v XDG_RUNTIME_DIR >&2)
}

# The examples' report, problems first, as the command line gives it.
# shellcheck disable=SC2016
examples='
  cd "$scratch/examples/problems"
  mapfile -t models < <(find . -iname "*.dml" | sort; find .. -path ../problems -prune -o -iname "*.dml" -print | sort)
  start . "${models[@]}"
'

# shellcheck disable=SC2016
session 1280x800 "$examples"'
  shot "$window" window.png
  xdotool key super+m
  sleep 1.5
  shot "$window" window-maximised.png
  xdotool key super+m
  sleep 1
  xdotool key ctrl+s
  sleep 1.5
  xdotool type --delay 50 myreport
  sleep 0.5
  shot root window-save-dialog.png
  xdotool key Escape
'

# Tab to the run-mode options, Down to "Check Folder + Subfolder", F5 to
# run, Esc a moment later.
# shellcheck disable=SC2016
session 1280x800 '
  start "$scratch/pack/tree"
  xdotool key Tab Down
  sleep 0.3
  xdotool key F5
  sleep 0.3
  xdotool key Escape
  sleep 1
  shot "$window" window-cancelled.png
'

# The same window as the first picture on a screen that cannot hold it at
# its first place.
# shellcheck disable=SC2016
QT_SCALE_FACTOR=1.5 session 1280x800 "$examples"'
  shot root window-small-screen.png
'

# Tab to the report box, Down to the first invalid bitmap (the second
# model's tail.bmp), Enter for its details; the dialog's own window is taken.
# shellcheck disable=SC2016
session 1280x800 "$examples"'
  xdotool key Tab Tab Tab Tab
  sleep 0.3
  for _ in $(seq 11); do xdotool key Down; done
  xdotool key Return
  sleep 3
  dialog=$(xdotool search --onlyvisible --name "tail.bmp$" | head -1)
  shot "$dialog" window-details.png
  xdotool key Escape
'

# The same report under a dark style.
# shellcheck disable=SC2016
session 1280x800 '
  cd "$scratch/examples/problems"
  mapfile -t models < <(find . -iname "*.dml" | sort; find .. -path ../problems -prune -o -iname "*.dml" -print | sort)
  start . -style Adwaita-Dark "${models[@]}"
  shot "$window" window-dark.png
'

# Only the problems shown, then Ctrl+F and a name typed: the bar finds it.
# shellcheck disable=SC2016
session 1280x800 "$examples"'
  xdotool key alt+p
  sleep 0.5
  xdotool key ctrl+f
  sleep 0.3
  xdotool type --delay 50 nose
  sleep 0.8
  shot "$window" window-find.png
  xdotool key Escape
'

# Ctrl+M on the examples' report: the plan, before anything is applied.
# shellcheck disable=SC2016
session 1280x900 "$examples"'
  xdotool key ctrl+m
  sleep 4
  dialog=$(xdotool search --sync --onlyvisible --name "Mend$" | head -1)
  shot "$dialog" window-mend.png
  xdotool key Escape
'
