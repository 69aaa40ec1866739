#!/usr/bin/env bash
# Short fuzzing pass for the test command: each libFuzzer target runs ~15 s on its seed
# corpus (set ROTOBENCH_FUZZ_SECONDS to change it); any finding fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exec "$root/fuzz/run.sh" "${ROTOBENCH_FUZZ_SECONDS:-15}"
