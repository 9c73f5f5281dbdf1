#!/usr/bin/env bash
# Installs what is missing, builds every fuzz target (fuzz/: libFuzzer with
# AddressSanitizer and UndefinedBehaviorSanitizer, clang) in the sanitized
# test tree, build-tests/ (scripts/sanitized-tree.sh; after scripts/test.sh
# there is nothing left to build), and runs each for a short while, starting
# from its seeds in fuzz/corpus/<target>/, as many at once as there are
# cores. Fails, naming the targets, when
# any of them finds a crash, a sanitizer report or a hang; what it found is
# kept under build-tests/fuzz-runs/<target>/.
#
#   scripts/fuzz.sh [seconds per target]        (default 30)
#   scripts/fuzz.sh 60 json push                (only these targets)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-30}"
shift || true
bash "$here/scripts/install-deps.sh"
build="${BUILD_DIR:-$here/build-tests}"
bash "$here/scripts/sanitized-tree.sh" "$build"
cmake --build "$build" --target kylum_fuzz

if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(ls "$here/fuzz/corpus")
fi
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$here/tests/sanitizer-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# One target per core at a time, each in its own folder; what each found
# is told in the targets' order once all have run.
fuzz_one() {
  local target="$1" run="$build/fuzz-runs/$1"
  rm -rf "$run"
  mkdir -p "$run/corpus" "$run/found"
  # New inputs go to the scratch corpus; the seeds in the repository are
  # only read.
  if "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
      -artifact_prefix="$run/found/" -print_final_stats=1 \
      "$run/corpus" "$here/fuzz/corpus/$target" >"$run/log" 2>&1; then
    echo ok >"$run/status"
  else
    echo fault >"$run/status"
  fi
}
at_once="$(nproc)"
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$at_once" ]; do
    wait -n || true
  done
  echo "fuzz_$target: ${seconds} s"
  fuzz_one "$target" &
done
wait
failed=()
for target in "${targets[@]}"; do
  run="$build/fuzz-runs/$target"
  if [ "$(cat "$run/status" 2>/dev/null)" != ok ]; then
    failed+=("$target")
    tail -n 60 "$run/log"
    echo "fuzz_$target FOUND A FAULT: the input is in $run/found/, the whole log in $run/log"
  else
    echo "fuzz_$target: $(grep -E '^stat::number_of_executed_units' "$run/log" || true)"
  fi
done
passed=$(( ${#targets[@]} - ${#failed[@]} ))
if [ ${#failed[@]} -gt 0 ]; then
  echo "Faults found by: ${failed[*]}"
  echo "fuzz: ${passed} passed, ${#failed[@]} failed"
  exit 1
fi
echo "No faults found in ${#targets[@]} targets."
echo "fuzz: ${passed} passed, 0 failed"
