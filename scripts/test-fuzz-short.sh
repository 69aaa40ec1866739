#!/usr/bin/env bash
# scripts/test-fuzz-short.sh [target...]: the fuzzing pass of the test command, the same on
# every run. Each libFuzzer target first replays every input of its corpus fuzz/corpus/<target>,
# then runs a fixed number of inputs mutated from a fixed seed (ROTOBENCH_FUZZ_SEED, default 1;
# ROTOBENCH_FUZZ_RUNS sets the number for every target). Any finding fails the run. Random
# campaigns, whose findings join the corpus, are fuzz/run.sh's.
#
# What would make two runs differ is shut out: each run starts from a fresh work folder (the
# inputs an earlier run added are not read), the targets' own files go to a folder of the same
# name on every run of this checkout, and the values the targets compare are not used as
# mutations (-use_cmp=0): among them are inode numbers and addresses, which change from run
# to run. The campaigns keep them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=fuzz/common.sh
. "$root/fuzz/common.sh"
seed=${ROTOBENCH_FUZZ_SEED:-1}
# About 20 s each on a loaded two-core machine; the setup files are written and synced on
# every read, hence their smaller count.
declare -A runs=([frame_receiver]=100000 [link_session]=5000 [board_responder]=50000 [setup_file]=500
  [board_state]=50000)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${fuzz_all_targets[@]}")
fuzz_build_targets "${targets[@]}"

work=$(mktemp -d)
# In memory where there is /dev/shm: the targets sync what they write.
shm=/dev/shm
[ -d "$shm" ] || shm=${TMPDIR:-/tmp}
files="$shm/rotobench-fuzz-fixed-$(printf '%s' "$root" | sha1sum | cut -c1-12)"
trap 'rm -rf "$work" "$files"' EXIT
echo "fixed pass: each target's corpus, then its inputs from seed $seed"
failed=0
fuzz_header
for target in "${targets[@]}"; do
  findings="$fuzz_build/findings-fixed/$target"
  rm -rf "$findings" "$files"
  mapfile -d '' inputs < <(find "$root/fuzz/corpus/$target" -type f -print0 | sort -z)
  # Named files run once each, whole (a folder's inputs would be cut to -max_len).
  ROTOBENCH_FUZZ_SCRATCH="$files" fuzz_run "$target" "$fuzz_build/$target.replay.log" "$findings" \
    "${inputs[@]}" || failed=1
  rm -rf "$files"
  mkdir -p "$work/$target"
  ROTOBENCH_FUZZ_SCRATCH="$files" fuzz_run "$target" "$fuzz_build/$target.fixed.log" "$findings" \
    -seed="$seed" -runs="${ROTOBENCH_FUZZ_RUNS:-${runs[$target]}}" -use_cmp=0 -reload=0 \
    "$work/$target" "$root/fuzz/corpus/$target" || failed=1
done
exit "$failed"
