#!/usr/bin/env bash
# scripts/tidy.sh [build-dir] [file...]: runs clang-tidy with the checks of .clang-tidy on the
# sources of the plain C++ targets (the list the build writes to <build-dir>/plain-sources.txt;
# default build folder build/test, configured by scripts/build.sh), or on the files given.
# Any finding fails the run. Outside the test command: a whole run takes minutes. Pinned to
# clang-tidy 14 (Debian 12's), whose checks .clang-tidy names; skipped under another version.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/test}
shift || true
tool=${CLANG_TIDY:-clang-tidy}
if ! command -v "$tool" >/dev/null; then
  echo "tidy: $tool not found; skipped" >&2
  exit 0
fi
major=$("$tool" --version | sed -n 's/.*version \([0-9]*\).*/\1/p')
if [ "$major" != 14 ]; then
  echo "tidy: clang-tidy $major is not the pinned 14; skipped" >&2
  exit 0
fi
if [ ! -f "$build/compile_commands.json" ] || [ ! -f "$build/plain-sources.txt" ]; then
  echo "tidy: $build is not a configured build folder (scripts/build.sh $build RelWithDebInfo)" >&2
  exit 2
fi

files=("$@")
[ ${#files[@]} -eq 0 ] && mapfile -t files < <(grep '\.cpp$' "$build/plain-sources.txt" | sort -u)
echo "tidy: ${#files[@]} files with clang-tidy $major"
status=0
printf '%s\0' "${files[@]}" |
  xargs -0 -n 4 -P "$(nproc)" "$tool" -p "$build" --quiet --warnings-as-errors='*' \
    2> >(grep -v '^[0-9]* warnings\? \(and [0-9]* errors\? \)\?generated\.$' >&2) || status=$?
if [ "$status" -ne 0 ]; then
  echo "tidy: findings above" >&2
  exit 1
fi
echo "tidy: no findings"
