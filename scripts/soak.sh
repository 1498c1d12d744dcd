#!/usr/bin/env bash
# Long render with volumary-host while its layout file changes, to show whether memory grows
# with the number of frames. Run by hand (not part of scripts/test.sh), after a Linux build:
#
#   ./scripts/soak.sh            # 30000 frames per output kind
#   ./scripts/soak.sh 5000       # a shorter run
#   ./scripts/soak.sh 3000 320x180   # another frame size
#
# Renders N frames (at 64x36 unless a size is given) with "Each Slice" on a layout rewritten twice a second, once to a
# single PNG and once to a frame folder. The tool's resident memory is sampled every second;
# after a warm-up (the first quarter of the samples) a least-squares line through the samples
# gives the growth per 1000 frames, which should be about 0.
set -euo pipefail
cd "$(dirname "$0")/.."

frames=${1:-30000}
size=${2:-64x36}
host=${VOLUMARY_HOST:-build/linux/volumary-host}
[ -x "$host" ] || { echo "soak: $host is missing; build it first (cmake --build build/linux --target volumary-host)" >&2; exit 1; }

work=$(mktemp -d)
writer=""
cleanup() {
  [ -n "$writer" ] && kill "$writer" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

layout=$work/stage.xml
cp tests/e2e/data/three_slices.xml "$layout"

# The host saves its layout now and then; here twice a second, the first slice moving each time.
# Each save replaces the file whole, so the render's own read of it at the start never meets a
# file cut off half way, which it would refuse.
rewrite_layout() {
  local n=0
  while true; do
    sed "s/x=\"60\"/x=\"$((60 + n % 40))\"/g" tests/e2e/data/three_slices.xml >"$layout.new"
    mv "$layout.new" "$layout"
    n=$((n + 1))
    sleep 0.5
  done
}
rewrite_layout &
writer=$!

rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || true; }

# Renders to $1 and prints: peak MiB, frames per second, growth in KiB per 1000 frames.
soak() {
  local output=$1 samples=$work/samples start pid kib
  : >"$samples"
  start=$(date +%s.%N)
  # "Motion" "None": still poses upload nothing per frame, which is when frames that are not
  # read back used to queue up in the driver.
  "$host" render --size "$size" --frames "$frames" --fps 60 --layout "$layout" \
    --set Motion=None -o "$output" >/dev/null &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    kib=$(rss_kib "$pid")
    [ -n "$kib" ] && echo "$(date +%s.%N) $kib" >>"$samples"
    sleep 1
  done
  wait "$pid"
  awk -v start="$start" -v end="$(date +%s.%N)" -v frames="$frames" '
    { t[NR] = $1 - start; m[NR] = $2; if ($2 > peak) peak = $2 }
    END {
      fps = frames / (end - start)
      from = int(NR / 4) + 1
      n = 0; st = sm = stt = stm = 0
      for (i = from; i <= NR; i++) { n++; st += t[i]; sm += m[i]; stt += t[i] * t[i]; stm += t[i] * m[i] }
      slope = (n > 1 && n * stt != st * st) ? (n * stm - st * sm) / (n * stt - st * st) : 0
      printf "%-12s %6d samples  peak %7.1f MiB  %7.0f frames/s  growth %+8.1f KiB per 1000 frames\n",
             kind, NR, peak / 1024, fps, slope / fps * 1000
    }' kind="$(basename "$output")" "$samples"
}

echo "soak: $frames frames at $size per output, layout rewritten twice a second ($host)"
soak "$work/single.png"
soak "$work/frames/"
