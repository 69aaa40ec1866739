#!/usr/bin/env bash
# scripts/ctest-rerun.sh <build-dir> [ctest options...]: runs the tests of a build with ctest.
# A failed test labelled "realtime" (rotobench_add_test ... REALTIME: it waits in real time for
# programs on a pseudo-terminal, and a loaded machine can make it miss a time) runs once
# more; any other failure stands. Each rerun is printed with the test's name and its second
# result, and appended to the file $ROTOBENCH_RERUN_LOG when that is set, so that the test
# command can list them all at its end. Exits non-zero when a test failed on its last run.
set -euo pipefail
dir=$1
shift
cd "$dir"
failed_log=Testing/Temporary/LastTestsFailed.log
rm -f "$failed_log"
status=0
ctest "$@" || status=$?
[ "$status" -eq 0 ] && exit 0
# No list of failed tests: ctest itself failed (no tests, a bad option).
[ -f "$failed_log" ] || exit "$status"

mapfile -t failed < <(cut -d: -f2- "$failed_log")
# Only the labelled tests: not the fixtures ctest would add to them (the working folders' check
# must never pass on a second try).
mapfile -t realtime < <(ctest -N -L '^realtime$' -FA '.*' 2>/dev/null | sed -n 's/^ *Test *#[0-9]*: //p')
note()
{
  echo "rerun: $*"
  if [ -n "${ROTOBENCH_RERUN_LOG:-}" ]; then echo "$(basename "$dir"): $*" >>"$ROTOBENCH_RERUN_LOG"; fi
}
result=0
for test in "${failed[@]}"; do
  if ! printf '%s\n' "${realtime[@]}" | grep -qxF "$test"; then
    result=1
    continue
  fi
  echo "rerun: $test failed; it waits in real time, so it runs once more"
  if ctest "$@" -R "^${test//./\\.}\$"; then
    note "$test failed, then passed on its rerun"
  else
    note "$test failed twice"
    result=1
  fi
done
exit "$result"
