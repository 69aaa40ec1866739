#!/usr/bin/env bash
# random-sessions.sh [build-dir] [first-seed] [sessions] [steps]: runs longer random operator
# sessions against the simulated board, one seed after another, and stops at the first that
# breaks an invariant (its action list is printed; keep it as a regression case).
# Build first: scripts/build.sh build/test RelWithDebInfo -DROTOBENCH_TESTS=ON
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build/test}
first=${2:-1000}
sessions=${3:-10}
steps=${4:-1000}
binary=$dir/tests/mainwindow/session_tests
[[ -x $binary ]] || { echo "random-sessions.sh: $binary not built" >&2; exit 2; }
for ((seed = first; seed < first + sessions; ++seed)); do
  echo "seed $seed, $steps steps"
  QT_QPA_PLATFORM=offscreen ROTOBENCH_SESSION_SEED=$seed ROTOBENCH_SESSION_STEPS=$steps \
    "$binary" --gtest_filter='FixedSeeds/RandomSessions.HoldEveryInvariant/0' --gtest_brief=1
done
