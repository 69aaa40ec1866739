#!/usr/bin/env bash
# bench/table.sh [--seconds N] [--rotobench PATH]
# Builds the benchmarks (Release, build/bench), runs them all and prints one table with each
# figure beside its limit. N (default 30) is the length of the poll-rate run and of the idle
# CPU measurement. The running-program figures use the built rotobench (build/release, else
# the one built here, or PATH) started offscreen in a temporary folder whose Rotobench.ini
# points at a rotobench-board pseudo-terminal with Auto Connect on.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=30
rotobench=""
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --rotobench) rotobench=$2; shift 2 ;;
    *) echo "usage: $0 [--seconds N] [--rotobench PATH]" >&2; exit 2 ;;
  esac
done

build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DROTOBENCH_BENCH=ON -DROTOBENCH_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" \
  --target link_bench tick_bench poll_rate_bench rotobench-board rotobench >/dev/null
if [ -z "$rotobench" ]; then
  rotobench="$root/build/release/src/app/rotobench"
  [ -x "$rotobench" ] || rotobench="$build/src/app/rotobench"
fi
rotobench=$(realpath "$rotobench")
board_program="$build/src/board/rotobench-board"

work=$(mktemp -d)
board_pid=""
cleanup() {
  for pid in $board_pid; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  rm -rf "$work"
  true
}
trap cleanup EXIT INT TERM

value() { awk -v key="$1" '$1 == key { print $2 }' "$2"; }

echo "Frame codec ..." >&2
# One benchmark per run: the csv reporter wants the same counters in every row.
codec_bps() {
  "$build/bench/link_bench" --benchmark_format=csv --benchmark_filter="^$1\$" 2>/dev/null |
    awk -F, -v name="\"$1\"" '$1 == name { printf "%.0f", $6 }'
}
# csv: name,iterations,real_time,cpu_time,time_unit,bytes_per_second,...
receive_bps=$(codec_bps ReceiveFrames/8)
send_bps=$(codec_bps SendFrames/43)

echo "Timer1 tick cost ..." >&2
"$build/bench/tick_bench" >"$work/tick.txt"

echo "Poll rate over a pseudo-terminal, ${seconds} s ..." >&2
"$build/bench/poll_rate_bench" --seconds "$seconds" --board "$board_program" >"$work/poll.txt"

echo "Running program, ${seconds} s idle and connected ..." >&2
"$root/bench/idle_cpu.sh" "$rotobench" "$board_program" "$seconds" >"$work/idle.txt"
cpu_percent=$(value idle_cpu_percent "$work/idle.txt")
program_polls=$(value idle_polls_per_second "$work/idle.txt")

# The start-up runs need a board to connect to.
"$board_program" >"$work/board.out" &
board_pid=$!
for _ in $(seq 50); do [ -s "$work/board.out" ] && break; sleep 0.1; done
port=$(head -1 "$work/board.out")
mkdir -p "$work/app"
printf '[System]\nCom Port=%s\nAuto Connect=1\n' "$port" >"$work/app/Rotobench.ini"

echo "Start-up ..." >&2
startup=()
for _ in 1 2 3 4; do
  s0=$(date +%s%N)
  (cd "$work/app" && QT_QPA_PLATFORM=offscreen "$rotobench" --quit-after 0 >/dev/null 2>&1)
  s1=$(date +%s%N)
  startup+=("$(((s1 - s0) / 1000000))")
done
# The first run fills the file caches; the median of the other three counts.
startup_ms=$(printf '%s\n' "${startup[@]:1}" | sort -n | sed -n 2p)

verdict() { awk -v v="$1" -v op="$2" -v l="$3" 'BEGIN {
  ok = (op == "<" ? v < l : op == "<=" ? v <= l : op == ">=" ? v >= l : v > l); print (ok ? "ok" : "MISSED") }'; }
line_limit=11520
tick_p99=$(value tick_p99_us "$work/tick.txt")
poll_pct=$(value poll_rate_percent "$work/poll.txt")
cycle_ms=$(value poll_cycle_ms "$work/poll.txt")
mean_ms=$(value request_interval_mean_ms "$work/poll.txt")
p99_ms=$(value request_interval_p99_ms "$work/poll.txt")
mean_dev=$(awk -v m="$mean_ms" -v c="$cycle_ms" 'BEGIN { d = m - c; print (d < 0 ? -d : d) }')
p99_late=$(awk -v p="$p99_ms" -v c="$cycle_ms" 'BEGIN { print p - c }')
rss_mb=$(value idle_rss_mb "$work/idle.txt")
startup_s=$(awk -v m="$startup_ms" 'BEGIN { printf "%.3f", m / 1000 }')

row() { printf '| %-46s | %-26s | %-30s | %-6s |\n' "$@"; }
rate() { awk -v b="$1" -v l="$line_limit" 'BEGIN { printf "%.1f MB/s (%.0f x line)", b / 1e6, b / l }'; }
echo
row "Figure" "Measured" "Limit" "Result"
row "----------------------------------------------" "--------------------------" "------------------------------" "------"
row "Frame receive (status replies)" "$(rate "$receive_bps")" ">= $line_limit B/s (115200 bit/s)" "$(verdict "$receive_bps" ">=" $line_limit)"
row "Frame encode + send (downloads)" "$(rate "$send_bps")" ">= $line_limit B/s (115200 bit/s)" "$(verdict "$send_bps" ">=" $line_limit)"
row "Timer1 tick, connected and polling, median" "$(value tick_median_us "$work/tick.txt") us" "-" "-"
row "Timer1 tick, connected and polling, p99" "${tick_p99} us" "< 200 us" "$(verdict "$tick_p99" "<" 200)"
row "Status polls per second over a pty" "$(value polls_per_second "$work/poll.txt") (${poll_pct} %)" ">= 98 % of $(value max_polls_per_second "$work/poll.txt")/s" "$(verdict "$poll_pct" ">=" 98)"
row "  the same per tick that came" "$(value poll_rate_per_tick_percent "$work/poll.txt") %" ">= 98 %" "$(verdict "$(value poll_rate_per_tick_percent "$work/poll.txt")" ">=" 98)"
row "Status request interval, mean" "${mean_ms} ms" "${cycle_ms} ms, within 0.5 ms" "$(verdict "$mean_dev" "<=" 0.5)"
row "Status request interval, p99" "${p99_ms} ms" "at most one tick late" "$(verdict "$p99_late" "<=" 10)"
row "Running program, idle connected CPU" "${cpu_percent} % (${seconds} s)" "< 1 %" "$(verdict "$cpu_percent" "<" 1)"
row "  its status polls (board's reads / 8 B)" "${program_polls}/s" "the rate above" "-"
row "Running program, resident memory" "${rss_mb} MB" "< 80 MB" "$(verdict "$rss_mb" "<" 80)"
row "Start-up to first event loop (--quit-after 0)" "${startup_s} s" "< 0.5 s" "$(verdict "$startup_s" "<" 0.5)"
echo
echo "Status request interval: measured in poll_rate_bench's QCoreApplication on the program's ticker, between the ticks that send a status request, which keep the 10 ms beat (rotobench has no tick log)."
echo "Machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)."
echo "rotobench: $rotobench, built $(date -r "$rotobench" '+%Y-%m-%d %H:%M')."
