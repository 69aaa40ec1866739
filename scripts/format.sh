#!/usr/bin/env bash
# format.sh [--check]: formats every C++ file of the repository with clang-format 14, or with
# --check only reports the files that differ (exit 1). Another major version formats a few
# constructs differently, so the check is skipped, with a message, under it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
tool=${CLANG_FORMAT:-clang-format}
if ! command -v "$tool" >/dev/null; then
  echo "format: $tool not found; skipped" >&2
  exit 0
fi
major=$("$tool" --version | sed -n 's/.*version \([0-9]*\).*/\1/p')
if [ "$major" != 14 ]; then
  echo "format: clang-format $major is not the pinned 14; skipped" >&2
  exit 0
fi
mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
if [ "${1:-}" = --check ]; then
  "$tool" --dry-run -Werror "${files[@]}"
  echo "format: ${#files[@]} files as clang-format 14 lays them out"
else
  "$tool" -i "${files[@]}"
fi
