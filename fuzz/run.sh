#!/usr/bin/env bash
# fuzz/run.sh [seconds-per-target] [target...]: a random fuzzing campaign, outside the test
# command. Builds the libFuzzer targets with clang in build/fuzz and runs each one for the
# given time (default 60 s) from a random seed, printed so that a run can be repeated
# (ROTOBENCH_FUZZ_SEED sets it), on its corpus fuzz/corpus/<target>. New inputs go to
# build/fuzz/work/<target>, never into the checked-in corpus. A crash, leak, time-out or failed
# property is kept: copied into fuzz/corpus/<target> under the SHA-1 of its bytes, so that the
# corpus replays of the test command fail on it until it is fixed; commit it with the fix.
# Prints executions and findings per target; exits non-zero when any target found something.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=fuzz/common.sh
. "$root/fuzz/common.sh"
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${fuzz_all_targets[@]}")
seed=${ROTOBENCH_FUZZ_SEED:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}
fuzz_build_targets "${targets[@]}"

echo "seed $seed, $seconds s per target"
failed=0
fuzz_header
for target in "${targets[@]}"; do
  work="$fuzz_build/work/$target"
  findings="$fuzz_build/findings/$target"
  # Findings of an earlier run are already in the corpus: each run starts with an empty folder.
  rm -rf "$findings"
  mkdir -p "$work"
  if ! fuzz_run "$target" "$fuzz_build/$target.log" "$findings" -seed="$seed" -max_total_time="$seconds" \
    "$work" "$root/fuzz/corpus/$target"; then
    failed=1
    while IFS= read -r -d '' finding; do
      kept="$root/fuzz/corpus/$target/$(sha1sum "$finding" | cut -d' ' -f1)"
      cp "$finding" "$kept"
      echo "  kept for the corpus: ${kept#"$root"/}"
    done < <(find "$findings" -type f -print0)
  fi
done
exit "$failed"
