#!/usr/bin/env bash
# screenshots.sh [build-dir]: takes every picture of the README and the user guide anew, from
# the real program under Xvfb on a 1366x768 screen (SCREEN=WxH for another), with openbox
# framing the windows where it is installed, driven by --script against the simulated board,
# and puts them into docs/screenshots (SHOTS=DIR for another folder). The build folder
# (default build/release) is built first if it lacks the programs. QT_SCALE_FACTOR, when set,
# is passed on: SCREEN=2732x1536 QT_SCALE_FACTOR=2 SHOTS=/tmp/shots2x takes them at 2x.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
if [ ! -x "$build/src/app/rotobench" ] || [ ! -x "$build/src/board/rotobench-board" ]; then
  "$root/scripts/build.sh" "$build" Release -DROTOBENCH_TESTS=OFF
fi
bin="$(cd "$build" && pwd)/src"
shots=${SHOTS:-$root/docs/screenshots}
screen=${SCREEN:-1366x768}
work=$(mktemp -d)
# shellcheck source=scripts/board.sh
. "$root/scripts/board.sh"
cleanup() {
  stop_board
  rm -rf "$work"
}
trap cleanup EXIT

# Qt wants a private runtime folder; a root shell or a bare container has none.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

start_board "$bin" "$work"
printf '[System]\nCom Port=%s\nAuto Connect=0\n' "$board_port" > "$work/Rotobench.ini"

# One unattended session; every failure of a command ends it with a non-zero exit code. The
# window manager, where there is one, places and frames the windows as a desktop does.
session() {
  # shellcheck disable=SC2016
  (cd "$work" && xvfb-run -a -s "-screen 0 ${screen}x24" bash -c '
    if command -v openbox >/dev/null; then
      openbox --sm-disable & wm=$!
      for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        sleep 0.1
      done
    fi
    "$0" --script "$1"; rc=$?
    [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null
    exit $rc' "$bin/app/rotobench" "$1")
}

# The first configuration of the setup window ("Setup Form Type" 0), and every other window.
session "comsettings open; screenshot $work/com; comsettings close;
         about open; screenshot $work/about; about close;
         connect; download; run 1500; wait 4; screenshot $work/main; setup close;
         history open; wait 2; screenshot $work/history; history close;
         pattern open; screenshot $work/pattern; pattern close;
         stop; disconnect; quit"

# A pattern under way: the status line and the ball follow it.
cat > "$work/bench.rbp" <<'RBP'
[Pattern]
Repeat=20*P1 + 10*P2 + 5*P3

[P1]
Start Speed=800
End Speed=1500
Acceleration Time=1.5
Deceleration Time=1.5
Run Time=2.0
Idle Time=1.0
Direction=Clockwise

[P2]
Start Speed=600
End Speed=2400
Acceleration Time=4.0
Deceleration Time=3.0
Run Time=30.0
Idle Time=2.0
Direction=Counter Clockwise

[P3]
Start Speed=1000
End Speed=1200
Acceleration Time=0.5
Deceleration Time=0.5
Run Time=5.0
Idle Time=0.5
Direction=Clockwise
RBP
session "connect; download; setup close; pattern start bench.rbp; wait 16.2; screenshot $work/patternrun;
         pattern stop; quit"

# The second configuration: the identified board's description asks for it.
sed -i 's/^Setup Form Type=0$/Setup Form Type=1/' "$work/Rotobench.ini"
session "connect; setup open; screenshot $work/brush; quit"

mkdir -p "$shots"
while read -r from to; do
  cp "$work/$from" "$shots/$to"
  echo "docs/screenshots/$to"
done <<'EOF'
com/frmComSet.png com-settings.png
about/AboutBox.png about.png
main/frmMain.png main.png
main/TfrmSetup.png setup-brushless.png
history/frmHistory.png history.png
pattern/frmRepeat.png pattern.png
patternrun/frmRepeat.png pattern-running.png
brush/TfrmSetup1.png setup-brush.png
EOF
