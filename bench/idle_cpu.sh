#!/usr/bin/env bash
# bench/idle_cpu.sh ROTOBENCH BOARD_PROGRAM [SECONDS]
# The CPU that a connected, idle rotobench costs with its window shown and animated (the
# scrolling status bar and fault texts, the clock), offscreen: the program is started in a
# temporary folder whose Rotobench.ini points at a rotobench-board pseudo-terminal with Auto
# Connect on, left for SECONDS (default 30) after it has connected, and its own user and
# system time is taken from /proc. Prints key-value lines:
#   idle_cpu_percent   per cent of one core
#   idle_polls_per_second  status requests the board read (8 bytes each)
#   idle_rss_mb        resident memory at the end
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 ROTOBENCH BOARD_PROGRAM [SECONDS]" >&2
  exit 2
fi
rotobench=$(realpath "$1")
board_program=$(realpath "$2")
seconds=${3:-30}

work=$(mktemp -d)
board_pid=""; app_pid=""
cleanup() {
  # A killed child's wait fails, which under -e would end the trap before the board is killed.
  for pid in $app_pid $board_pid; do kill "$pid" 2>/dev/null && { wait "$pid" 2>/dev/null || true; }; done
  rm -rf "$work"
  true
}
trap cleanup EXIT INT TERM

"$board_program" >"$work/board.out" &
board_pid=$!
for _ in $(seq 50); do [ -s "$work/board.out" ] && break; sleep 0.1; done
port=$(head -1 "$work/board.out")
mkdir -p "$work/app"
printf '[System]\nCom Port=%s\nAuto Connect=1\n' "$port" >"$work/app/Rotobench.ini"
hz=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
request_bytes() { awk '$1 == "rchar:" { print $2 }' "/proc/$1/io"; }
(cd "$work/app" && exec env QT_QPA_PLATFORM=offscreen "$rotobench" --quit-after $(((seconds + 30) * 1000)) \
  >"$work/app.out" 2>&1) &
app_pid=$!
sleep 3 # start-up, connect and the first polls
if ! kill -0 "$app_pid" 2>/dev/null; then
  echo "$rotobench ended at start-up:" >&2; cat "$work/app.out" >&2; exit 1
fi
cpu0=$(cpu_ticks "$app_pid"); rx0=$(request_bytes "$board_pid"); t0=$(date +%s%N)
sleep "$seconds"
cpu1=$(cpu_ticks "$app_pid"); rx1=$(request_bytes "$board_pid"); t1=$(date +%s%N)
rss_kib=$(awk '$1 == "VmRSS:" { print $2 }' "/proc/$app_pid/status")
elapsed=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print (b - a) / 1e9 }')
awk -v c="$((cpu1 - cpu0))" -v hz="$hz" -v s="$elapsed" 'BEGIN { printf "idle_cpu_percent %.2f\n", 100 * c / hz / s }'
# Every status request is an 8-byte frame: what the board read tells that the program polled.
awk -v b="$((rx1 - rx0))" -v s="$elapsed" 'BEGIN { printf "idle_polls_per_second %.2f\n", b / 8 / s }'
awk -v k="$rss_kib" 'BEGIN { printf "idle_rss_mb %.1f\n", k / 1024 }'
