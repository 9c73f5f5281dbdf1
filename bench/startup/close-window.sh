#!/usr/bin/env bash
# How long the app takes to end once a person closes its window through the
# window manager, signed in, with the web engine started: from the close
# (wmctrl -c) until the process has ended and been reaped, beside a bare Qt
# window closed the same way, in turns. Runs on a private X server (Xvfb)
# with a window manager (openbox), and a kylum-service program shared by
# nothing else; the mother signs in once through the sign-in screen.
#
#   bench/startup/close-window.sh build [runs]     (default 20 runs of each)
#
# Needs: Xvfb, openbox, wmctrl, xdotool, xwininfo, and in the build folder the app,
# kylum-service and kylum_bare_first_frame (-DKYLUM_BENCHMARKS=ON).
set -euo pipefail
build="$(cd "${1:?the build folder}" && pwd)"
runs="${2:-20}"
app="$build/app/kylum"
service="$build/tools/kylum-service"
bare="$build/bench/startup/kylum_bare_first_frame"
for tool in Xvfb openbox wmctrl xdotool xwininfo; do
  command -v "$tool" > /dev/null || { echo "close-window: $tool is missing" >&2; exit 2; }
done
for program in "$app" "$service" "$bare"; do
  [ -x "$program" ] || { echo "close-window: $program is not built" >&2; exit 2; }
done

work="$(mktemp -d)"
chmod 700 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# The X server picks a free display and names it on a descriptor.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
openbox --sm-disable > "$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do wmctrl -m > /dev/null 2>&1 && break; sleep 0.1; done

secret() { head -c 32 /dev/urandom | base64 | tr -d '/+='; }
key="$(secret)"
client="$(secret)"
(umask 077 && printf '{"store": "%s", "port": 0, "access_key": "%s", "client_secret": "%s"}\n' \
  "$work/service.sqlite" "$key" "$client" > "$work/service.json")
"$service" --settings "$work/service.json" > "$work/service.out" 2> "$work/service.err" &
pids+=($!)
for _ in $(seq 100); do grep -q '^kylum-service: listening on ' "$work/service.out" && break; sleep 0.1; done
address="$(sed -n 's/^kylum-service: listening on //p' "$work/service.out")"
(umask 077 && printf '{"service_base_url": "%s", "service_key": "%s", "oauth_client_secret": "%s"}\n' \
  "$address" "$key" "$client" > "$work/app.json")
mkdir -p -m 700 "$work"/{home,data,config,cache,run}

# The program's shown window (the app's host also makes windows that are
# never shown).
window_of() {
  local pid="$1" id
  for _ in $(seq 300); do
    for id in $(xdotool search --pid "$pid" 2> /dev/null); do
      if xwininfo -id "$id" 2> /dev/null | awk '/Width:/ { w = $2 } /Map State: IsViewable/ { v = 1 } END { exit !(v && w >= 300) }'; then
        echo "$id"
        return 0
      fi
    done
    sleep 0.05
  done
  return 1
}
start_app() {
  HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" \
    XDG_RUNTIME_DIR="$work/run" KYLUM_SETTINGS="$work/app.json" "$app" > /dev/null 2>> "$work/app.err" &
}
# A click at a point of the window, in points from its top left.
tap() {
  local x y
  read -r x y < <(xwininfo -id "$1" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
    END { print x, y }')
  xdotool mousemove "$((x + $2))" "$((y + $3))" click 1
}

# The first start: the intro's button, then the sign-in screen with the code
# the service logs (the sign-in screen's layout, in points).
start_app
pid=$!
window="$(window_of "$pid")"
sleep 2
tap "$window" 187 628
sleep 1.5
tap "$window" 187 290
xdotool type --delay 30 13812345678
tap "$window" 262 340
for _ in $(seq 100); do grep -q 'code [0-9]* for 13812345678' "$work/service.err" && break; sleep 0.1; done
code="$(sed -n 's/.*code \([0-9]*\) for 13812345678.*/\1/p' "$work/service.err" | tail -n1)"
tap "$window" 122 340
xdotool type --delay 30 "$code"
tap "$window" 187 445
sleep 3
wmctrl -i -c "$window"
wait "$pid" || true

# One close: the window is asked to close once it shows and `ready` holds,
# and the time runs until the process is reaped: this shell is its parent,
# so the close runs here, never in a subshell. Sets `closed_ms`.
now_ms() { echo $(($(date +%s%N) / 1000000)); }
# Started: the page the engine makes ahead has its page process, a child
# of one of the engine's processes, which are the app's children.
engine_started() {
  local helpers
  helpers="$(pgrep -d, -P "$1" -f QtWebEngineProcess)" || return 1
  pgrep -P "$helpers" > /dev/null
}
close_ms() {
  local pid="$1" ready="$2" window start
  window="$(window_of "$pid")"
  for _ in $(seq 600); do "$ready" "$pid" && break; sleep 0.05; done
  sleep 0.5
  start="$(now_ms)"
  wmctrl -i -c "$window"
  # A close the window manager drops (a window not yet managed) is asked
  # again; such a run says so.
  (sleep 5 && wmctrl -i -c "$window" && echo "  (closed a second time)" >&2) &
  local again=$!
  wait "$pid" || true
  closed_ms=$(($(now_ms) - start))
  kill "$again" 2> /dev/null || true
  wait "$again" 2> /dev/null || true
}
always() { true; }

percentile() { # percentile P of the numbers in file F
  sort -n "$2" | awk -v p="$1" '{ v[NR] = $1 } END { i = int((p * NR + 99) / 100); if (i < 1) i = 1; print v[i] }'
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
: > "$work/app.ms"
: > "$work/bare.ms"
for run in $(seq "$runs"); do
  start_app
  close_ms $! engine_started
  app_ms=$closed_ms
  echo "$app_ms" >> "$work/app.ms"
  "$bare" "KYLUM" --stay > /dev/null 2>&1 &
  close_ms $! always
  bare_ms=$closed_ms
  echo "$bare_ms" >> "$work/bare.ms"
  echo "run $run: app ${app_ms} ms, bare Qt ${bare_ms} ms"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
for side in app bare; do
  echo "$side: p50 $(percentile 50 "$work/$side.ms") ms, p99 $(percentile 99 "$work/$side.ms") ms," \
    "max $(sort -n "$work/$side.ms" | tail -n1) ms over $runs runs"
done
over="$(awk '$1 > 1000' "$work/app.ms" | wc -l)"
echo "app closes over 1 s: $over of $runs"
