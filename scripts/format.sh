#!/usr/bin/env bash
# Lays out every C++ file of ours by .clang-format, or with --check lists
# the files it would change and fails if there are any.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
format="$(command -v clang-format-14 || command -v clang-format)"
mapfile -t files < <(git ls-files '*.h' '*.cpp' | grep -vE '^(deps|resources)/')
if [ "${1:-}" = "--check" ]; then
  unformatted=()
  for f in "${files[@]}"; do
    "$format" --dry-run -Werror "$f" >/dev/null 2>&1 || unformatted+=("$f")
  done
  if [ ${#unformatted[@]} -gt 0 ]; then
    printf 'not laid out by .clang-format (scripts/format.sh fixes them):\n'
    printf '  %s\n' "${unformatted[@]}"
    exit 1
  fi
  echo "every file is laid out by .clang-format"
else
  "$format" -i "${files[@]}"
fi
