#!/usr/bin/env bash
# Installs what is missing, builds everything with assertions on under
# AddressSanitizer and UndefinedBehaviorSanitizer (clang), and runs every
# test. The app's own build (scripts/run.sh) stays optimised, with gcc.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
build="${BUILD_DIR:-$here/build-tests}"
CXX="${CXX:-clang++}" cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKYLUM_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only"
cmake --build "$build"
cd "$build"
ctest --output-on-failure --timeout 300 -j"$(nproc)"
