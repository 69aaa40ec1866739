#!/usr/bin/env bash
# Builds the unit and integration tests with AddressSanitizer and UndefinedBehaviorSanitizer
# in build/sanitize and runs them. Every sanitizer report ends its test (no recovery), and
# the output is searched as well, so a report that did not stop a test still fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build/sanitize"
log="$dir/ctest.log"

cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DROTOBENCH_TESTS=ON -DROTOBENCH_SANITIZE=ON >/dev/null
cmake --build "$dir" --parallel "$(nproc)"

cd "$dir"
status=0
# The random operator sessions are left out: their invariants bound memory growth and follow
# the line's timing, which the sanitizers' memory and slowness change; they run in the plain build.
QT_QPA_PLATFORM=offscreen "$root/scripts/ctest-rerun.sh" "$dir" --output-on-failure --timeout 900 -j "$(nproc)" \
  -E '^session_tests$' -V >"$log" 2>&1 || status=$?
# Keep the summary on the console; the verbose log holds every test's own output.
sed -n '/tests passed\|tests failed/,$p' "$log"
if grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$log"; then
  echo "Sanitizer reports (full log: $log):"
  grep -nE -A3 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$log" | head -60
  exit 1
fi
exit "$status"
