#!/usr/bin/env bash
# fuzz/run.sh [seconds-per-target] [target...]
# Builds the libFuzzer targets with clang in build/fuzz and runs each one for the given time
# (default 60 s) on its seed corpus fuzz/corpus/<target>. New inputs go to
# build/fuzz/work/<target>, never into the checked-in seeds; a crash, leak, time-out or
# failed property is saved in build/fuzz/findings/<target>/. Prints executions and findings
# per target; exits non-zero when any target found something.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
build="$root/build/fuzz"
all_targets=(frame_receiver link_session board_responder setup_file board_state)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")

# A tree configured from another source folder (the fuzz folder on its own, as it once was, or
# a moved checkout) cannot be reconfigured; its cache goes, the fuzzing corpora stay.
if [ -f "$build/CMakeCache.txt" ] && ! grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DROTOBENCH_FUZZ=ON -DROTOBENCH_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]/#/fuzz_}" >/dev/null

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=0
printf '%-16s %10s %8s %9s  %s\n' target executions "exec/s" coverage findings
for target in "${targets[@]}"; do
  work="$build/work/$target"
  findings="$build/findings/$target"
  log="$build/$target.log"
  # Findings of an earlier run are not this run's: each run starts with an empty folder.
  rm -rf "$findings"
  mkdir -p "$work" "$findings"
  status=0
  # -timeout: one input running longer than this is a finding (a hang in a state machine).
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$work" "$root/fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2 || true)
  found=$(find "$findings" -type f | wc -l)
  printf '%-16s %10s %8s %9s  %s\n' "$target" "${runs:-?}" "${rate:-?}" "${cov:-?}" "$found"
  if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
    failed=1
    echo "  $target: exit $status; log $log"
    grep -m1 -E 'ERROR: |runtime error:|property failed' "$log" | sed 's/^/  /' || true
    find "$findings" -type f | sed 's/^/  finding: /'
  fi
done
exit "$failed"
