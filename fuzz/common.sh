# Shared by fuzz/run.sh (random campaigns) and scripts/test-fuzz-short.sh (the fixed pass of
# the test command): building the libFuzzer targets and running one of them. Sourced; expects
# $root (the repository) to be set.
fuzz_build="$root/build/fuzz"
# The targets, as fuzz/Targets.cmake lists them.
read -r -a fuzz_all_targets < <(sed -n 's/^set(ROTOBENCH_FUZZ_TARGETS \(.*\))$/\1/p' "$root/fuzz/Targets.cmake")

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# fuzz_build_targets <target...>: configures build/fuzz with clang and builds the programs.
fuzz_build_targets()
{
  # A tree configured from another source folder (a moved checkout) cannot be reconfigured;
  # its cache goes, the work folders stay.
  if [ -f "$fuzz_build/CMakeCache.txt" ] && ! grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$fuzz_build/CMakeCache.txt"; then
    rm -rf "$fuzz_build/CMakeCache.txt" "$fuzz_build/CMakeFiles"
  fi
  cmake -S "$root" -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DROTOBENCH_FUZZ=ON -DROTOBENCH_TESTS=OFF >/dev/null
  cmake --build "$fuzz_build" --parallel "$(nproc)" --target "${@/#/fuzz_}" >/dev/null
}

fuzz_header()
{
  printf '%-16s %10s %8s %9s  %s\n' target executions "exec/s" coverage findings
}

# fuzz_run <target> <log> <findings-dir> <libFuzzer arguments...>: runs the target once with
# the project's limits, prints its line of the table and, when it found something, what and
# where. Returns non-zero on a finding.
fuzz_run()
{
  local target=$1 log=$2 findings=$3
  shift 3
  mkdir -p "$findings"
  local status=0
  # -timeout: one input running longer than this is a finding (a hang in a state machine);
  # wide, so that a loaded machine does not make one.
  "$fuzz_build/fuzz/fuzz_$target" -timeout=30 -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$@" >"$log" 2>&1 || status=$?
  local runs rate cov found
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2 || true)
  found=$(find "$findings" -type f | wc -l)
  printf '%-16s %10s %8s %9s  %s\n' "$target" "${runs:-?}" "${rate:-?}" "${cov:-?}" "$found"
  if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
    echo "  $target: exit $status; log $log"
    grep -m1 -E 'ERROR: |runtime error:|property failed' "$log" | sed 's/^/  /' || true
    find "$findings" -type f | sed 's/^/  finding: /'
    return 1
  fi
}
