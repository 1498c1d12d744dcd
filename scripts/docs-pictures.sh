#!/usr/bin/env bash
# Remakes the pictures the README shows (docs/), with the command-line host on the built
# plug-in. Run after ./scripts/demo.sh (or any Linux build).
set -euo pipefail
cd "$(dirname "$0")/.."
host=build/linux/volumary-host
dark='#101016'

"$host" render -o docs/demo.gif --size 288x162 --frames 60 --fps 15 \
  --set Motion="Spin Y" --set Speed=0.6 --set Depth=0.3
"$host" render -o docs/motions.png --sheet --vary Motion --cells 4 --size 144x81 --frames 48 --fps 24 \
  --set Intro=None --set Speed=1 --set Depth=0.35 --no-beat
"$host" render -o docs/text.png --text "VOLUMARY" --size 480x200 --frames 2 --background "$dark" \
  --set Motion=None --set Intro=None --set Depth=0.3 --set "Side Color=#ff8000" --set "Side Tint=0.7" \
  --set "Rotate Y=-32" --set "Rotate X=18" --set Scale=0.9
"$host" render -o docs/grid.png --size 480x270 --frames 30 --fps 24 --background "$dark" \
  --set Target="Each Slice" --set Slices=Grid --set "Grid Columns=3" --set "Grid Gap=10" \
  --set Motion=Swing --set Amount=1 --set Speed=0.8 --set Stagger=0.35 --set Intro=None --set Depth=0.3

# One strip per parameter that changes the look (docs/params/, shown by docs/GUIDE.md and the
# README): a slider swept across one row, or one row per option over a short turn.
mkdir -p docs/params
cell=128x72
big=256x144  # for what a small cell hides: a thin shine, a gap of a few pixels, a lag
still=(--set Intro=None --set Motion=None --set "Rotate Y=-35" --set "Rotate X=15" --set Scale=0.95 --set Depth=0.3)

sweep() {  # FILE "NAME=LO:HI" [more --set ...], in cells of $size (default $cell)
  local file=$1 range=$2
  shift 2
  "$host" render -o "docs/params/$file" --size "${size:-$cell}" --frames 2 --background "$dark" \
    "${still[@]}" "$@" --sheet --vary "$range" --cells 5
}

sweep depth.png "Depth=0:0.6"
sweep perspective.png "Perspective=0:1" --set "Rotate Y=-55" --set Depth=0.4
sweep light.png "Light=0:1"
size=$big sweep shine.png "Shine=0:1" --frames 45  # the moving shine crosses the emblem here
sweep side-tint.png "Side Tint=0:1" --set "Side Color=#ff8000"
sweep side-darkness.png "Side Darkness=0:1"
sweep depth-shade.png "Depth Shade=0:1" --set Depth=0.5
sweep rotate-x.png "Rotate X=-90:90" --set "Rotate Y=0"
sweep rotate-y.png "Rotate Y=-90:90" --set "Rotate X=0"
sweep rotate-z.png "Rotate Z=-90:90"
sweep scale.png "Scale=0.3:1.5"
sweep position-x.png "Position X=-0.3:0.3" --set Scale=0.6
sweep position-y.png "Position Y=-0.3:0.3" --set Scale=0.6
sweep light-x.png "Light X=-1:1"
sweep light-y.png "Light Y=-1:1"
sweep fx-opacity.png "FX Opacity=0:1"
sweep amount.png "Amount=0:1" --set Motion=Wobble --frames 20 --set "Rotate Y=0" --set "Rotate X=0"
grid=(--text "GRID" --set Target="Each Slice" --set Slices=Grid --set "Grid Columns=4" --set "Grid Rows=1"
  --set "Rotate Y=-30" --set "Rotate X=0" --set Scale=0.9)
size=$big sweep grid-gap.png "Grid Gap=0:24" "${grid[@]}"
size=$big sweep stagger.png "Stagger=0:1" "${grid[@]}" --set Motion=Swing --set Amount=1 --set "Rotate Y=0" --frames 20

# Keying on the emblem over black: the first mode keeps the black card, the second keys the
# black out, the third keys out white instead.
flat=(--size "$cell" --frames 1 --set Intro=None --set Motion=None --set Depth=0 --set Scale=1 --set Perspective=0)
"$host" render -o docs/params/keying-input.png "${flat[@]}" --background '#000000'
"$host" render -o docs/params/key-grey-input.png "${flat[@]}" --background '#303030'
"$host" render -o docs/params/keying.png --size "$cell" --frames 24 --fps 24 --input docs/params/keying-input.png \
  --set Intro=None --set Motion=Swing --set Amount=1 --set Speed=0.5 --set Depth=0.3 --set Scale=0.8 \
  --sheet --vary Keying --cells 4 --no-beat
# On the emblem over dark grey: the threshold decides whether the grey counts as background.
sweep key-threshold.png "Key Threshold=0:0.4" --input docs/params/key-grey-input.png
sweep key-softness.png "Key Softness=0:0.4" --input docs/params/key-grey-input.png --set "Key Threshold=0.12"
"$host" render -o docs/params/back-face.png --size "$cell" --frames 24 --fps 24 \
  --set Intro=None --set Motion="Spin Y" --set Speed=0.5 --set Depth=0.3 --set "Side Color=#ff8000" \
  --sheet --vary "Back Face" --cells 4 --no-beat
"$host" render -o docs/params/intros.png --size "$cell" --frames 30 --fps 24 \
  --set Motion=None --set "Intro Time=1.2" --set "Rotate Y=-20" --set Depth=0.3 \
  --sheet --vary Intro --cells 5 --no-beat

# Black lettering on an orange plate, on a transparent PNG (made with ffmpeg): "Black
# Background", the default, keys the black letters out as holes; "Alpha Only" keeps them.
letters=docs/params/black-letters
"$host" render -o "$letters-text.png" --text "KEY" --size "$big" --frames 1 --set Intro=None --set Motion=None \
  --set Depth=0 --set Scale=0.6 --set Perspective=0 --set Light=0 --set Keying="Alpha Only"
ffmpeg -nostdin -loglevel error -y -f lavfi -i "color=c=0xff8000:s=196x96,format=rgba" -i "$letters-text.png" \
  -filter_complex "[0]pad=256:144:30:24:color=black@0[p];[1]format=rgba,lutrgb=r=0:g=0:b=0[t];[p][t]overlay=0:0,format=rgba" \
  -frames:v 1 "$letters-input.png"
rm "$letters-text.png"
"$host" render -o "$letters-alpha-only.png" --size "$big" --frames 2 --background "$dark" --input "$letters-input.png" \
  "${still[@]}" --set Keying="Alpha Only"
"$host" render -o "$letters-black-background.png" --size "$big" --frames 2 --background "$dark" \
  --input "$letters-input.png" "${still[@]}" --set Keying="Black Background"

# The sample stage of examples/stage.xml, one object per slice (the guide's "Each Slice").
"$host" render -o docs/stage.png --layout examples/stage.xml --size 480x270 --frames 30 --fps 24 \
  --background "$dark" --set Motion=Swing --set Amount=1 --set Speed=0.8 --set Stagger=0.35 --set Intro=None \
  --set Depth=0.3

# "Each Slice" on a stage of triangle panels (docs/layouts/triangles.xml) over an opaque
# picture: each panel cut to its triangle, with walls along its edges; and, for the guide's
# "before", the same panels as rectangles over their bounds (docs/layouts/triangles-bounds.xml),
# which is what an outline showed when it was drawn as its bounds.
stage_input=$(mktemp --suffix=.png)
"$host" render -o "$stage_input" --size 480x270 --frames 1 --background '#c8642a' \
  --set Intro=None --set Motion=None --set Depth=0 --set Scale=1.6 --set Perspective=0
stage=(--size 480x270 --frames 2 --background "$dark" --input "$stage_input" --set Keying="Alpha Only"
  --set Intro=None --set Motion=None --set "Rotate Y=-30" --set "Rotate X=15" --set Depth=0.25 --set Scale=0.85
  --set Light=0.8)
"$host" render -o docs/slices-triangles.png --layout docs/layouts/triangles.xml "${stage[@]}"
"$host" render -o docs/slices-triangles-bounds.png --layout docs/layouts/triangles-bounds.xml "${stage[@]}"
rm -f "$stage_input"
