#!/usr/bin/env bash
# The whole test suite: install what is missing, build, check the format, run every test
# headless; build the plain layers with g++ and clang++ (warnings as errors); make and check
# the Debian package; then the same tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# and the fixed fuzzing pass. Ends with the list of tests that were run again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Every test that failed and was run again (only those labelled realtime are), listed at the end.
ROTOBENCH_RERUN_LOG=$(mktemp)
export ROTOBENCH_RERUN_LOG
reruns()
{
  if [ -s "$ROTOBENCH_RERUN_LOG" ]; then
    echo "Tests run again after a failure:"
    sed 's/^/  /' "$ROTOBENCH_RERUN_LOG"
  else
    echo "No test was run again."
  fi
  rm -f "$ROTOBENCH_RERUN_LOG"
}
trap reruns EXIT
"$root/scripts/install-deps.sh"
"$root/scripts/format.sh" --check
"$root/scripts/build.sh" "$root/build/test" RelWithDebInfo -DROTOBENCH_TESTS=ON
# The end-to-end tests time a real pseudo-terminal against the program's 10 ms ticks; on a
# loaded machine one of them can miss its time: those (label realtime) run once more after a
# failure, and the summary at the end names them.
QT_QPA_PLATFORM=offscreen "$root/scripts/ctest-rerun.sh" "$root/build/test" --output-on-failure --timeout 600 \
  -j "$(nproc)"
"$root/scripts/test-compilers.sh"
"$root/scripts/test-package.sh" "$root/build/test"
"$root/scripts/test-sanitize.sh"
"$root/scripts/test-fuzz-short.sh"
