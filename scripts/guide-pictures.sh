#!/usr/bin/env bash
# Remakes every picture in docs/guide/ (the strips of docs/user-guide.md) with fxhost.
#
#   bash scripts/guide-pictures.sh [FXHOST] [NAME ...]
#
# FXHOST: the fxhost to use (default build/bin/fxhost; it loads the plugin built next to it).
# NAME:   remake only these pictures (e.g. palette luma-key); default all of them.
#
# Run it after a change of the look, then read the strips again against the text of the guide.
# Linux only: the footage strips read a small video that fxhost renders through ffmpeg. With
# ffmpeg present every strip is also reduced to 256 colours, which keeps it to a third of the size.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
fxhost=${1:-$root/build/bin/fxhost}
[ $# -gt 0 ] && shift
case $fxhost in /*) ;; *) fxhost=$PWD/$fxhost ;; esac
if [ ! -x "$fxhost" ]; then
    echo "guide-pictures: no fxhost at $fxhost (build it first, or name it as the first argument)" >&2
    exit 1
fi
only=" $* "

out=$root/docs/guide
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

have_ffmpeg=0
command -v ffmpeg >/dev/null 2>&1 && have_ffmpeg=1

# Tile sizes: portrait tiles for the look (the performer fills them), larger portrait ones where
# the petals are the point, landscape ones where the performer walks across the frame.
TALL=176x220
PETAL=240x300
WIDE=320x180

# sheet NAME [fxhost sheet options...]: one strip, docs/guide/NAME.png
sheet() {
    local name=$1
    shift
    if [ "$only" != "  " ] && [[ $only != *" $name "* ]]; then
        return 0
    fi
    "$fxhost" sheet "$@" -o "$tmp/$name.png" >/dev/null
    if [ $have_ffmpeg = 1 ]; then
        ffmpeg -v error -y -i "$tmp/$name.png" \
            -vf "split[a][b];[a]palettegen=max_colors=256:stats_mode=full[p];[b][p]paletteuse=dither=sierra2_4a" \
            -frames:v 1 "$tmp/$name.small.png"
        mv "$tmp/$name.small.png" "$out/$name.png"
    else
        mv "$tmp/$name.png" "$out/$name.png"
    fi
    echo "docs/guide/$name.png  $(stat -c %s "$out/$name.png") bytes"
}

# Footage without alpha: the performer in place, with its own colours, over a plain dark
# background, as a camera picture of a performer in front of a dark wall would be.
clip=$tmp/opaque-performer.mp4
"$fxhost" render --input performer:still --size $TALL --fps 24 --duration 3 \
    --set Grade=0 --set Flower_Density=0 --set Petals=0 --set Edge_Smooth=0 \
    --background '#0c1420' -o "$clip" >/dev/null

# The performer walking in place, centred; motion strips warm up a second so that the motion
# history is filled.
still=(--input performer:still --size $TALL --time 2)
petal=(--input performer:still --size $PETAL --time 2)
moving=(--input performer:still --size $TALL --time 2 --warmup 24)
# The performer walking across: right from about 0.7 s, stopping at about 2.5 s.
walk=(--input performer --size $WIDE)

sheet palette        "${still[@]}" --vary Palette --columns 5
sheet flower-size    "${still[@]}" --vary Flower_Size --values 0.015,0.034,0.06,0.1,0.14,0.2 --columns 6
sheet flower-density "${still[@]}" --vary Flower_Density --values 0,0.3,0.6,1 --columns 4
sheet edge-width     "${still[@]}" --vary Edge_Width --values 0,0.45,0.75,1 --columns 4
sheet spin           "${still[@]}" --vary Spin --values 0,0.25,1,3 --columns 4
sheet grade          "${still[@]}" --vary Grade --values 0,0.5,1 --columns 3
sheet petals         "${petal[@]}" --vary Petals --values 0,0.3,0.85,1 --columns 4
sheet petal-speed    "${petal[@]}" --vary Petal_Speed --values 0,0.7,1.5,3 --columns 4
sheet wind           "${petal[@]}" --vary Wind --values -1,0,0.35,1 --columns 4
sheet volume-3d      "${petal[@]}" --vary Volume_3D --values 0,0.5,1 --columns 3

sheet motion-mode    "${moving[@]}" --vary Motion_Mode --columns 2
sheet motion         "${moving[@]}" --set Motion_Mode=Motion --vary Motion --values 0,0.5,1 --columns 3
sheet motion-sens    "${moving[@]}" --set Motion_Mode=Motion --vary Motion_Sens --values 0,0.3,0.6,1 --columns 4
sheet motion-decay   "${moving[@]}" --set Motion_Mode=Motion --vary Motion_Decay --values 0,0.5,0.92,0.99 --columns 4

# Debris: in flight during the walk (1.7 s), and landed just after the stop (2.3 s).
sheet debris         "${walk[@]}" --time 1.7 --warmup 30 --set "Material=Leaf Paper" --vary Debris --values 0,0.35,0.7,1 --columns 4
sheet collide        "${walk[@]}" --time 2.3 --warmup 48 --set "Material=Leaf Paper" --set Debris=1 --vary Collide --values 0,0.5,1 --columns 3
sheet ground         "${walk[@]}" --time 2.3 --warmup 48 --set "Material=Leaf Paper" --set Debris=1 --vary Ground --values 0,1 --columns 2
sheet material       "${walk[@]}" --time 1.7 --warmup 30 --set Debris=0.8 --vary Material --columns 4

sheet edge-smooth    --input "$clip" --size $TALL --time 2 --warmup 24 --set "Mask_Source=Luma Key" --vary Edge_Smooth --values 0,0.8,1 --columns 3
sheet inertia        "${walk[@]}" --time 2 --warmup 36 --vary Inertia --values 0,1,2 --columns 3

sheet scope          --input "$clip" --size $TALL --set "Mask_Source=Luma Key" --vary Scope --columns 2
sheet mask-source    --input "$clip" --size $TALL --vary Mask_Source --columns 3
# A photograph of a person (NASA, public domain): only the person mask finds her.
photo=$root/tests/person/pictures/astronaut.png
sheet person-photo   --input "$photo" --size 256x256 --time 1 --warmup 12 --vary Mask_Source --columns 3
sheet luma-key       --input "$clip" --size $TALL --set "Mask_Source=Luma Key" --vary Luma_Key --values 0.02,0.12,0.3,0.5 --columns 4
sheet render-scale   "${still[@]}" --vary Render_Scale --columns 4

# Which footage: keyed footage (alpha) under both scopes, and a plain opaque colour.
sheet footage-keyed  "${still[@]}" --vary Scope --columns 2
sheet footage-colour --input 'color:#3366CC' --size $TALL --vary Scope --columns 2

echo "docs/guide: $(du -sh "$out" | cut -f1)"
