#!/usr/bin/env bash
# Lays out every C++ file of ours by .clang-format, or with --check lists
# the files it would change and fails if there are any.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
format="$(command -v clang-format-14 || command -v clang-format)"
mapfile -t files < <(git ls-files '*.h' '*.cpp' | grep -vE '^(deps|resources)/')
if [ "${1:-}" = "--check" ]; then
  # One run over every file: starting clang-format costs more than laying
  # out a file. It names each place it would change; the files are listed
  # once each.
  status=0
  report="$("$format" --dry-run -Werror "${files[@]}" 2>&1 >/dev/null)" || status=$?
  mapfile -t unformatted < <(printf '%s\n' "$report" | sed -n -E 's/^(.+):[0-9]+:[0-9]+: error: .*/\1/p' | sort -u)
  if [ "$status" != 0 ] && [ ${#unformatted[@]} -eq 0 ]; then
    printf '%s\n' "$report" >&2
    exit 1
  fi
  if [ ${#unformatted[@]} -gt 0 ]; then
    printf 'not laid out by .clang-format (scripts/format.sh fixes them):\n'
    printf '  %s\n' "${unformatted[@]}"
    exit 1
  fi
  echo "every file is laid out by .clang-format"
else
  "$format" -i "${files[@]}"
fi
