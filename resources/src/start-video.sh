#!/bin/sh
# Makes the first-run intro's video, start.mp4 beside this folder, from the
# scene in start.svg: four seconds that slowly zoom in and back out, so
# that the end meets the start and the clip loops without a jump. Rendered
# at twice the scene's points (the screen's scale); H.264 in MP4, no
# sound, small. Needs rsvg-convert (librsvg2-bin) and ffmpeg; only people
# changing the scene run it, the video is committed.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=$(dirname "$here")
seconds=4
fps=25
frames=$((seconds * fps))
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Rendered larger than the video so that the zoom never shows a pixel grid.
rsvg-convert -w 1500 -h 2128 -o "$tmp/scene.png" "$here/start.svg"
ffmpeg -hide_banner -loglevel error -y -loop 1 -i "$tmp/scene.png" \
    -vf "zoompan=z='1+0.06*(1-cos(2*PI*on/$frames))/2':x='iw/2-(iw/zoom/2)':y='ih/2-(ih/zoom/2)':d=1:s=750x1064:fps=$fps" \
    -frames:v "$frames" -c:v libx264 -preset slow -crf 30 -pix_fmt yuv420p -movflags +faststart -an \
    "$out/start.mp4"
