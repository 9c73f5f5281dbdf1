#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: with
# clang, assertions on, under AddressSanitizer and UndefinedBehaviorSanitizer
# (build-tests/, scripts/sanitized-tree.sh), and optimised with gcc, as the
# app ships (build-release/). Warnings are errors in both. Fails if either
# run fails; both run even when the first fails.
#
#   scripts/test.sh                 (both trees)
#   KYLUM_TREES=sanitized scripts/test.sh   (one of them: sanitized or release)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
sanitized="${BUILD_DIR:-$here/build-tests}"
release="${RELEASE_BUILD_DIR:-$here/build-release}"
trees="${KYLUM_TREES:-sanitized release}"

failed=()
digests=()
# Builds and tests one configured tree; ctest's own report names what failed.
# Each step's wall and CPU time goes to the log, to keep CI's cost in sight.
build_and_test() {
  local name="$1" tree="$2" ok
  echo "== $name: build ($tree)"
  TIMEFORMAT="== $name: build took %R s (CPU %U s user, %S s system)"
  time { cmake --build "$tree" && ok=1 || ok=0; }
  if [ "$ok" = 0 ]; then
    failed+=("$name build")
    return
  fi
  echo "== $name: tests"
  TIMEFORMAT="== $name: tests took %R s (CPU %U s user, %S s system)"
  time { (cd "$tree" && ctest --output-on-failure --timeout 300 -j"$(nproc)") && ok=1 || ok=0; }
  if [ "$ok" = 0 ]; then
    failed+=("$name tests")
    digests+=("$name=$tree")
  fi
}

# The lines that say why a test failed, gathered at the end of the log:
# ctest prints a failing program's whole output in the middle of the run,
# where a long log gets cut, so they are printed again last.
failure_digest() {
  local log="$2/Testing/Temporary/LastTest.log"
  [ -f "$log" ] || return 0
  echo "== $1: why the failing tests failed"
  grep -n -A10 -E '^\[  FAILED  \]|: Failure$|ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|^SUMMARY: |Test timeout|Exception: ' "$log" \
    | grep -v -E '^[0-9]+-\[ (RUN|      OK) ' | head -150 || true
}

for name in $trees; do
  case "$name" in
    sanitized)
      bash "$here/scripts/sanitized-tree.sh" "$sanitized"
      build_and_test sanitized "$sanitized" ;;
    release)
      # The optimiser's level the app ships with (scripts/run.sh), without
      # its debug information, which only makes the build slower.
      # The benchmarks are left out: no test runs them.
      CC=gcc CXX=g++ cmake -S "$here" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DKYLUM_WERROR=ON -DKYLUM_BENCHMARKS=OFF
      build_and_test release "$release" ;;
    *)
      echo "unknown tree: $name (sanitized or release)" >&2
      exit 2 ;;
  esac
done
if [ ${#failed[@]} -gt 0 ]; then
  for d in "${digests[@]}"; do failure_digest "${d%%=*}" "${d#*=}"; done
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "All tests passed in: $trees"
