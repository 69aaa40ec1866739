#!/usr/bin/env bash
# Runs Rotobench against the simulated board: installs what is missing, builds (Release),
# starts rotobench-board on a pseudo-terminal with its own demo folder, points that folder's
# Rotobench.ini at the board and starts Rotobench there. Without a display it runs a
# scripted session under Xvfb, prints the telemetry and saves screenshots.
#
# Arguments are passed on to rotobench. ROTOBENCH_DEMO_DIR chooses another demo folder;
# ROTOBENCH_BOARD_OPTIONS adds options of the simulated board (see rotobench-board --help),
# for example ROTOBENCH_BOARD_OPTIONS="--fault-at 8:0x01" to see a fault.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
mkdir -p "$root/build"
build_log="$root/build/release.log"
echo "Building Rotobench (Release); the compiler's output goes to $build_log"
if ! "$root/scripts/build.sh" "$root/build/release" Release -DROTOBENCH_TESTS=OFF > "$build_log" 2>&1; then
  tail -n 40 "$build_log" >&2
  echo "run.sh: the build failed; the whole output is in $build_log" >&2
  exit 1
fi

bin="$root/build/release/src"
demo="${ROTOBENCH_DEMO_DIR:-$root/demo}"
mkdir -p "$demo"

# The board lives exactly as long as this script: whatever way it ends, the board ends too.
# shellcheck source=scripts/board.sh
. "$root/scripts/board.sh"
trap stop_board EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Sets Key=Value in the [System] section of an INI file, keeping everything else
# (section and key names match without regard to letter case, as the program reads them).
set_system_key() {
  local file=$1 key=$2 value=$3 tmp
  tmp=$(mktemp "$file.XXXX")
  awk -v key="$key" -v value="$value" '
    BEGIN { lkey = tolower(key) }
    /^\[/ {
      if (insys && !done) { print key "=" value; done = 1 }
      insys = (tolower($0) == "[system]")
      if (insys) seen = 1
    }
    {
      name = $0; sub(/=.*/, "", name); gsub(/^[ \t]+|[ \t]+$/, "", name)
      if (insys && index($0, "=") && tolower(name) == lkey) {
        if (!done) { print key "=" value; done = 1 }
        next
      }
      print
    }
    END { if (!seen) print "[System]"; if (!done) print key "=" value }
  ' "$file" > "$tmp" && mv "$tmp" "$file"
}

read -r -a board_options <<< "${ROTOBENCH_BOARD_OPTIONS:-}"
start_board "$bin" "$demo" "${board_options[@]}"
echo "Simulated board on $board_port"
touch "$demo/Rotobench.ini"
set_system_key "$demo/Rotobench.ini" "Com Port" "$board_port"
set_system_key "$demo/Rotobench.ini" "Auto Connect" "1"

cd "$demo"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$bin/app/rotobench" "$@"
else
  echo "No display: running a scripted session under Xvfb."
  # Qt wants a private runtime folder; a root shell or a bare container has none.
  if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR="$demo/.runtime"
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  fi
  session="connect; download; run 1500; wait 5; screenshot screenshots; direction; wait 3; stop; wait 2; disconnect; quit"
  echo "Session: $session"
  status=0
  xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$bin/app/rotobench" --telemetry --script "$session" "$@" || status=$?
  if [ "$status" -eq 0 ]; then
    echo "Session succeeded; screenshots are in $demo/screenshots"
  else
    echo "Session failed (exit code $status)" >&2
  fi
  exit "$status"
fi
