#!/usr/bin/env bash
# Lists the app's own functions that run before its first frame, for the
# link to keep together (app/startup-functions.txt; see app/CMakeLists.txt).
# Scattered through the executable, they would make the kernel map most of
# its code at start, a block around every page first touched.
#
#     scripts/startup-functions.sh [build folder]
#
# The build folder (default build/) needs kylum and kylum_home_cache_seed
# (the benchmarks' build: cmake --build <folder> --target kylum_startup_bench).
# Two starts are traced under callgrind, each to its first frame: a first
# start (the intro) and a signed-in start from the cache (home). Run it
# again after changing what the start does; a list gone stale only costs
# memory, never correctness.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
app="$build/app/kylum"
seed="$build/bench/startup/kylum_home_cache_seed"
out="$here/app/startup-functions.txt"
for tool in "$app" "$seed"; do
  [ -x "$tool" ] || { echo "missing $tool: build the benchmarks' targets first" >&2; exit 1; }
done
command -v valgrind > /dev/null || { echo "needs valgrind" >&2; exit 1; }

work="$(mktemp -d)"
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT

# Runs "$@" as a user whose folders are all under $1.
as_user() {
  local home="$1"
  shift
  mkdir -p "$home/runtime"
  chmod 700 "$home/runtime"
  env -u KYLUM_SETTINGS QT_QPA_PLATFORM=offscreen HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/runtime" \
    "$@"
}

trace() {
  local home="$1" name="$2"
  # The app ends at its first frame with this set.
  as_user "$home" env KYLUM_BENCH_FIRST_FRAME="今天的任务" \
    valgrind --tool=callgrind --callgrind-out-file="$work/$name.out" --compress-strings=no --demangle=no \
    --dump-instr=no --log-file="$work/$name.log" "$app"
}

trace "$work/first" first
as_user "$work/signed-in" "$seed"
rm -rf "$work/signed-in/runtime"
trace "$work/signed-in" signed-in

# Every function of the executable that ran ("fn=" lines while the current
# object, "ob=", is the executable), by symbol name. Code in a section of
# the last list's making is "???" to valgrind.
awk '
  /^ob=/ { object = substr($0, 4) }
  /^fn=/ && (object ~ /\/app\/kylum$/ || object == "???") {
    name = substr($0, 4)
    sub(/'[0-9]+$/, "", name) # callgrind marks a recursion level so
    if (name !~ /^0x/ && name != "(below main)") print name
  }
' "$work/first.out" "$work/signed-in.out" | LC_ALL=C sort -u > "$out"
echo "$(wc -l < "$out") functions written to $out"
