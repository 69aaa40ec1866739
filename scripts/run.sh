#!/usr/bin/env bash
# Runs Rotobench against the simulated board: installs what is missing, builds (Release),
# starts rotobench-board on a pseudo-terminal with its own demo folder, points that folder's
# Rotobench.ini at the board and starts Rotobench there. Without a display it runs a
# scripted session under Xvfb, prints the telemetry and saves screenshots.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build/release" Release -DROTOBENCH_TESTS=OFF

bin="$root/build/release/src"
demo="${ROTOBENCH_DEMO_DIR:-$root/demo}"
mkdir -p "$demo"

board_pid=""
cleanup() { [ -n "$board_pid" ] && kill "$board_pid" 2>/dev/null && wait "$board_pid" 2>/dev/null; true; }
trap cleanup EXIT INT TERM

# Sets Key=Value in the [System] section of an INI file, keeping everything else.
set_system_key() {
  local file=$1 key=$2 value=$3 tmp
  tmp=$(mktemp "$file.XXXX")
  awk -v key="$key" -v value="$value" '
    BEGIN { lkey = tolower(key) }
    /^\[/ { if (insys && !done) { print key "=" value; done = 1 } insys = (tolower($0) == "[system]") ; if (insys) seen = 1 }
    { split($0, kv, "="); if (insys && tolower(kv[1]) == lkey) { if (!done) { print key "=" value; done = 1 } next } print }
    END { if (!seen) print "[System]"; if (!done) print key "=" value }
  ' "$file" > "$tmp" && mv "$tmp" "$file"
}

args=()
if [ -x "$bin/board/rotobench-board" ]; then
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  "$bin/board/rotobench-board" --state "$demo/board-state.ini" > "$fifo" &
  board_pid=$!
  read -r port < "$fifo"
  rm -f "$fifo"
  echo "Simulated board on $port"
  touch "$demo/Rotobench.ini"
  set_system_key "$demo/Rotobench.ini" "Com Port" "$port"
  set_system_key "$demo/Rotobench.ini" "Auto Connect" "1"
fi

cd "$demo"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$bin/app/rotobench" "$@"
else
  echo "No display: running a scripted session under Xvfb."
  xvfb-run -a -s "-screen 0 1280x1024x24" "$bin/app/rotobench" --quit-after 5000 --screenshot "$demo/screenshots" "$@"
fi
