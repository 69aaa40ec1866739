#!/usr/bin/env bash
# Builds the benchmarks in Release under build/bench and prints the figures: the frame
# codec's, then the idle CPU of the connected program (bench/idle_cpu.sh, limit under 1 % of
# one core). Extra arguments go to the codec's benchmark program (for example
# --benchmark_filter=Receive). IDLE_SECONDS (default 30) sets the length of the CPU measurement.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DROTOBENCH_BENCH=ON -DROTOBENCH_TESTS=OFF >/dev/null
cmake --build "$build" --target link_bench rotobench rotobench-board --parallel 2
"$build/bench/link_bench" "$@"
echo
echo "Idle connected program, ${IDLE_SECONDS:-30} s (limit: idle_cpu_percent under 1):"
"$root/bench/idle_cpu.sh" "$build/src/app/rotobench" "$build/src/board/rotobench-board" "${IDLE_SECONDS:-30}"
