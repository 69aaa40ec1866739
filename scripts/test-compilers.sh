#!/usr/bin/env bash
# Builds the plain C++ layers (settings files, the link without its serial adapter, the simulated
# board, the setup model, the history core, the sequencer) with g++ and with clang++, every
# warning an error, so that they stay portable to other compilers. Release, as users build:
# the optimiser's analyses find more than the test build's. Build folders:
# build/plain-g++ and build/plain-clang++.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

for compiler in g++ clang++; do
  dir="$root/build/plain-$compiler"
  # g++ 12 at -O3 warns falsely (-Wrestrict) wherever a literal is added to a std::string
  # (GCC bug 105651); that one warning is left to clang++.
  flags=""
  [ "$compiler" = g++ ] && flags="-Wno-restrict"
  echo "Building the plain layers with $compiler -Wall -Wextra -Werror $flags"
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$compiler" \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DROTOBENCH_TESTS=OFF >/dev/null
  cmake --build "$dir" --parallel "$(nproc)" --target rotobench_plain
done
