#!/bin/sh
# Starts (or stops) a private PulseAudio server whose only output is a null
# sink, listening on <folder>/native, for tests that play sound on a machine
# without a sound card. Usage: audio-sink.sh start <folder> <pulseaudio>
#                              audio-sink.sh stop <folder>
set -eu
folder=$2
case "$1" in
start)
    sh "$0" stop "$folder" || true
    mkdir -p "$folder"
    # Its own home and runtime folder: nothing of the user's sound setup is
    # read or changed.
    HOME="$folder" XDG_RUNTIME_DIR="$folder" XDG_CONFIG_HOME="$folder" \
        "$3" -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=file:"$folder/log" \
        --load="module-null-sink sink_name=kylum_null" \
        --load="module-native-protocol-unix socket=$folder/native auth-anonymous=1" \
        > /dev/null 2>&1 &
    echo $! > "$folder/pid"
    # Ready once the socket answers.
    for _ in $(seq 1 100); do
        [ -S "$folder/native" ] && exit 0
        sleep 0.1
    done
    echo "the PulseAudio server did not start; see $folder/log" >&2
    exit 1
    ;;
stop)
    if [ -f "$folder/pid" ]; then
        kill "$(cat "$folder/pid")" 2> /dev/null || true
        rm -f "$folder/pid"
    fi
    ;;
esac
