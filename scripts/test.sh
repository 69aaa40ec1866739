#!/usr/bin/env bash
# The whole test suite: install what is missing, build, run every test headless; build the
# plain layers with g++ and clang++ (warnings as errors); make and check the Debian package;
# then the same tests under AddressSanitizer and UndefinedBehaviorSanitizer, and a short
# fuzzing pass.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build/test" RelWithDebInfo -DROTOBENCH_TESTS=ON
(cd "$root/build/test" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 600 -j "$(nproc)")
"$root/scripts/test-compilers.sh"
"$root/scripts/test-package.sh" "$root/build/test"
"$root/scripts/test-sanitize.sh"
"$root/scripts/test-fuzz-short.sh"
