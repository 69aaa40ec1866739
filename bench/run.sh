#!/usr/bin/env bash
# Builds the benchmarks in Release under build/bench and prints the figures.
# Extra arguments go to the benchmark program (for example --benchmark_filter=Receive).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DROTOBENCH_BENCH=ON -DROTOBENCH_TESTS=OFF >/dev/null
cmake --build "$root/build/bench" --target link_bench --parallel 2
"$root/build/bench/bench/link_bench" "$@"
