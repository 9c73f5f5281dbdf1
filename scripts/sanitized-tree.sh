#!/usr/bin/env bash
# Configures the sanitized tree in the folder given: clang, assertions on,
# AddressSanitizer and UndefinedBehaviorSanitizer, warnings as errors, and
# the libFuzzer targets (fuzz/) beside the tests, so that one build of the
# libraries serves both scripts/test.sh and scripts/fuzz.sh.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
CC=clang CXX=clang++ cmake -S "$here" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKYLUM_SANITIZE=ON \
  -DKYLUM_FUZZ=ON -DKYLUM_WERROR=ON -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only"
