#!/bin/sh
# Renders the app's artwork from the SVG sources in this folder into the
# named pictures the app loads (name.png and name@2x.png beside this folder).
# An animated picture is a folder "name.frames" of numbered SVG frames plus a
# file "delay" holding the frame delay in hundredths of a second; it becomes
# name.gif and name@2x.gif. Needs rsvg-convert (librsvg2-bin) and
# ImageMagick's convert; only people changing artwork run it, the generated
# files are committed.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=$(dirname "$here")
IM=/usr/bin/convert

size_of() { # prints "width height" of an SVG's root element, in points
    sed -n 's/.*<svg[^>]* width="\([0-9.]*\)"[^>]* height="\([0-9.]*\)".*/\1 \2/p' "$1" | head -n 1
}

render() { # svg scale png
    set -- "$1" "$2" "$3" $(size_of "$1")
    rsvg-convert -w $(( ${4%.*} * $2 )) -h $(( ${5%.*} * $2 )) -o "$3" "$1"
}

for svg in "$here"/*.svg; do
    [ -e "$svg" ] || continue
    name=$(basename "$svg" .svg)
    render "$svg" 1 "$out/$name.png"
    render "$svg" 2 "$out/$name@2x.png"
done

for frames in "$here"/*.frames; do
    [ -d "$frames" ] || continue
    name=$(basename "$frames" .frames)
    delay=$(cat "$frames/delay")
    tmp=$(mktemp -d)
    for svg in "$frames"/*.svg; do
        f=$(basename "$svg" .svg)
        render "$svg" 1 "$tmp/$f.png"
        render "$svg" 2 "$tmp/$f@2x.png"
    done
    "$IM" -delay "$delay" -loop 0 -dispose background $(ls "$tmp"/*.png | grep -v '@2x') "$out/$name.gif"
    "$IM" -delay "$delay" -loop 0 -dispose background "$tmp"/*@2x.png "$out/$name@2x.gif"
    rm -rf "$tmp"
done
