#!/usr/bin/env bash
# package.sh [BUILD_DIR]: builds Rotobench and makes the Debian package
# build/package/rotobench_<version>_amd64.deb with CPack. Without BUILD_DIR it builds Release in
# build/release, as scripts/run.sh does; with one (a configured build folder such as build/test)
# it packs what that folder builds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
if [ $# -ge 1 ]; then
  dir=$(cd "$1" && pwd)
  cmake --build "$dir" --parallel "$(nproc)"
else
  dir="$root/build/release"
  "$root/scripts/build.sh" "$dir" Release -DROTOBENCH_TESTS=OFF
fi

# Only this run's package is left in the folder, so build/package/rotobench_*.deb names it.
out="$root/build/package"
rm -rf "$out"
mkdir -p "$out"
if ! (cd "$dir" && cpack -G DEB -B "$out") > "$out/cpack.log" 2>&1; then
  cat "$out/cpack.log" >&2
  echo "package.sh: CPack failed" >&2
  exit 1
fi
rm -rf "$out/_CPack_Packages"
ls "$out"/rotobench_*.deb
