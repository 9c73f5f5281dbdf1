#!/bin/sh
# Makes the sample lesson media the local service serves, into media/
# beside this folder: two voice recordings (a few soft tones, AAC in M4A,
# mono) and three short videos (moving colour fields, H.264 in MP4, no
# sound). Everything is drawn by ffmpeg's own generators: no outside
# recordings or footage. Small on purpose; only people changing the
# samples run it, the files are committed.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=$(dirname "$here")/media
mkdir -p "$out"

# A voice: a slow line of notes with a gentle swell on each, $2 seconds.
voice() {
    ffmpeg -hide_banner -loglevel error -y -f lavfi \
        -i "aevalsrc='0.3*sin(2*PI*($3+40*floor(t))*t)*(0.5-0.5*cos(2*PI*t))':s=22050:d=$2" \
        -ac 1 -c:a aac -b:a 24k -movflags +faststart "$out/$1"
}
voice voice-guide.m4a 8 262
voice voice-tip.m4a 5 330

# A video: soft gradients drifting at 320x180, $2 seconds at 15 frames.
video() {
    ffmpeg -hide_banner -loglevel error -y -f lavfi \
        -i "gradients=s=320x180:c0=$3:c1=$4:x0=0:y0=0:x1=320:y1=180:speed=0.02:r=15:d=$2" \
        -c:v libx264 -preset slow -crf 32 -pix_fmt yuv420p -movflags +faststart -an "$out/$1"
}
video video-warmup.mp4 4 0x6ADDC0 0xFFC600
video video-jump.mp4 3 0x53C5A9 0xFF5757
video clip-play.mp4 3 0xF3F3F3 0x6ADDC0
