# shellcheck shell=bash
# Sourced by the scripts that drive Rotobench against the simulated board.

board_pid=""
board_port=""

# Ends the board started by start_board, if it still runs; for the script's EXIT trap.
stop_board() {
  if [ -n "$board_pid" ] && kill "$board_pid" 2>/dev/null; then
    wait "$board_pid" 2>/dev/null || true
  fi
}

# start_board BIN DIR [OPTION...]: starts BIN/board/rotobench-board with its state and log in
# DIR and sets board_pid and board_port; ends the script when the board names no port.
start_board() {
  local bin=$1 dir=$2 me=${0##*/}
  shift 2
  "$bin/board/rotobench-board" --state "$dir/board-state.ini" "$@" > "$dir/board.log" 2>&1 &
  board_pid=$!
  # The board prints the path of its pseudo-terminal on its first line.
  for _ in $(seq 50); do
    board_port=$(head -n 1 "$dir/board.log" 2>/dev/null || true)
    case "$board_port" in /dev/*) return 0 ;; esac
    if ! kill -0 "$board_pid" 2>/dev/null; then
      cat "$dir/board.log" >&2
      echo "$me: the simulated board did not start" >&2
      exit 1
    fi
    sleep 0.1
  done
  echo "$me: the simulated board named no port (see $dir/board.log)" >&2
  exit 1
}
