#!/usr/bin/env bash
# The main job: build the plug-in and the command-line host, then render the effect on the
# built-in picture, headless, exactly as an FFGL host drives it:
#   out/demo.gif     the emblem made solid, spinning after its intro
#   out/motions.png  a contact sheet of the fourteen motions, one row each
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake -S . -B build/linux >/dev/null
cmake --build build/linux -j"${JOBS:-2}" --target volumary-host Volumary
host=build/linux/volumary-host

mkdir -p out
"$host" render -o out/demo.gif --size 480x270 --frames 96 --fps 24 \
  --set Motion="Spin Y" --set Speed=0.5 --set Depth=0.3
"$host" render -o out/motions.png --sheet --vary Motion --cells 6 --size 192x108 --frames 72 --fps 24 \
  --set Intro=None --set Speed=1 --set Depth=0.35 --no-beat
echo "demo: out/demo.gif and out/motions.png"
