#!/usr/bin/env bash
# The whole test suite: install what is missing, build, run every test headless; build the
# plain layers with g++ and clang++ (warnings as errors); make and check the Debian package;
# then the same tests under AddressSanitizer and UndefinedBehaviorSanitizer, and a short
# fuzzing pass.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build/test" RelWithDebInfo -DROTOBENCH_TESTS=ON
# The end-to-end tests time a real pseudo-terminal against the program's 10 ms ticks; on a
# loaded machine one of them can miss its time. A test that fails runs once more, and the
# first failure stays in the output.
(cd "$root/build/test" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 600 -j "$(nproc)" \
  --repeat until-pass:2)
"$root/scripts/test-compilers.sh"
"$root/scripts/test-package.sh" "$root/build/test"
"$root/scripts/test-sanitize.sh"
"$root/scripts/test-fuzz-short.sh"
