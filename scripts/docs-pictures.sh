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
