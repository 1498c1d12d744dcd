#!/usr/bin/env bash
# End-to-end tests of the Windows build under wine: volumary-host.exe and Volumary.dll run as a
# Windows user would run them, on llvmpipe through WGL. The script starts its own X server and
# its own wine prefix and stops both whatever happens.
#
# usage: tests/windows/e2e.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR
set -uo pipefail

win_build=$(realpath "$1")
linux_build=$(realpath "$2")
work="$win_build/e2e"
prefix="$work/prefix"
out="$work/out"

WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver

xvfb_pid=""
failures=0

# The prefix (about 700 MB) goes too; the pictures and logs in $out stay for a look.
stop_everything() {
  if [ -d "$prefix" ]; then
    WINEPREFIX="$prefix" "$WINESERVER" -k >/dev/null 2>&1
    WINEPREFIX="$prefix" "$WINESERVER" -w >/dev/null 2>&1
    rm -rf "$prefix" "$work/home" "$work/linux-home"
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
}
trap stop_everything EXIT
trap 'exit 130' INT TERM

pass() { echo "  ok    $1"; }
fail() {
  echo "  FAIL  $1"
  failures=$((failures + 1))
}

# Xvfb picks a free display itself and writes its number to the descriptor.
start_x_server() {
  local fifo="$work/displayfd"
  : >"$fifo"
  Xvfb -displayfd 3 -screen 0 1280x720x24 +extension GLX -nolisten tcp 3>"$fifo" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    if [ -s "$fifo" ]; then
      export DISPLAY=":$(tr -d '\n' <"$fifo")"
      return 0
    fi
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "e2e: Xvfb did not start (see $work/xvfb.log)" >&2
  return 1
}

# A fresh prefix whose home folders are real folders inside it: by default wine links
# Documents and its siblings to the Linux home, which the tests must not write into.
make_prefix() {
  rm -rf "$prefix"
  mkdir -p "$work/home"
  export HOME="$work/home"
  export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
  "$WINESERVER" -k >/dev/null 2>&1
  "$WINE64" wineboot -i >"$work/wineboot.log" 2>&1 || { echo "e2e: wineboot failed" >&2; return 1; }
  local user_dir
  user_dir=$(find "$prefix/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n 1)
  for link in "$user_dir"/*; do
    if [ -L "$link" ]; then
      rm "$link"
      mkdir "$link"
    fi
  done
  documents="$user_dir/Documents"
}

# Runs a Windows program of the build; stdout without carriage returns.
run_win() {
  local exe="$1"
  shift
  "$WINE64" "$win_build/$exe" "$@" | tr -d '\r'
  return "${PIPESTATUS[0]}"
}

check_info() {
  local win_info="$out/info-windows.txt" linux_info="$out/info-linux.txt"
  if ! run_win volumary-host.exe info >"$win_info" 2>"$out/info-windows.err"; then
    fail "volumary-host.exe info runs"
    return
  fi
  local count listed
  count=$(sed -n 's/^parameters  \([0-9][0-9]*\)$/\1/p' "$win_info")
  listed=$(grep -cE '^ *[0-9]+  ' "$win_info")
  if [ -n "$count" ] && [ "$listed" -eq "$count" ]; then
    pass "info lists the $count parameters it counts"
  else
    fail "info lists the parameters it counts (counts ${count:-none}, lists $listed)"
  fi
  "$linux_build/volumary-host" info >"$linux_info" 2>/dev/null
  # Everything but the plug-in's own path must match.
  if diff -u -I '^plug-in ' "$linux_info" "$win_info" >"$out/info.diff"; then
    pass "info answers as on Linux"
  else
    fail "info answers as on Linux (see $out/info.diff)"
  fi
}

check_gl_tests() {
  if run_win volumary_windows_gl_tests.exe >"$out/gl-tests.txt" 2>&1; then
    pass "GL tests of the DLL through WGL ($(grep -c '^\[       OK' "$out/gl-tests.txt") passed)"
  else
    fail "GL tests of the DLL through WGL (see $out/gl-tests.txt)"
    grep -E '^\[  FAILED|Failure' "$out/gl-tests.txt" | head -n 20
  fi
}

# The same settings rendered by both builds: the DLL on WGL must match the .so on EGL.
# Each line: a name, then render arguments.
RENDERS=(
  "emblem|--frames 20 --size 320x180"
  "sheet|--frames 30 --size 160x90 --sheet --cells 6"
  "tumble|--frames 15 --size 320x180 --set Motion=Tumble --set Depth=0.4 --set Side\ Color=#3080ff --set Quality=High"
  "grid|--frames 10 --size 320x180 --set Target=Each\ Slice --set Slices=Grid --set Grid\ Columns=3"
)

# A Linux path as the Windows programs see it (wine's drive Z: is /).
winpath() { echo "Z:${1//\//\\}"; }

# render_both NAME [ENV=VALUE ...] -- ARGS...: the Linux and the Windows render of ARGS.
render_both() {
  local name="$1"
  shift
  local linux_env=()
  while [ "$1" != "--" ]; do
    linux_env+=("$1")
    shift
  done
  shift
  env "${linux_env[@]}" "$linux_build/volumary-host" render "$@" --output "$out/$name-linux.png" \
    >"$out/$name-linux.log" 2>&1 &&
    run_win volumary-host.exe render "$@" --output "$(winpath "$out/$name-windows.png")" \
      >"$out/$name-windows.log" 2>&1
}

same_picture() {
  "$linux_build/volumary_image_diff" "$out/$1-linux.png" "$out/$1-windows.png" >"$out/$1.diff" 2>&1
}

check_renders() {
  local entry name args
  for entry in "${RENDERS[@]}"; do
    name=${entry%%|*}
    eval "args=(${entry#*|})"
    if ! render_both "$name" -- "${args[@]}"; then
      fail "render $name on both sides (see $out/$name-*.log)"
    elif same_picture "$name"; then
      pass "render $name matches Linux ($(cat "$out/$name.diff"))"
    else
      fail "render $name matches Linux ($(cat "$out/$name.diff"))"
    fi
  done
}

# An Advanced Output preset of one screen with three slices (composition 1920 x 1080).
write_preset() {
  cat >"$1" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<XmlState name="AdvancedOutput">
<ScreenSetup name="ScreenSetup">
<CurrentCompositionTextureSize width="1920" height="1080"/>
<screens>
<Screen name="Screen 1" uniqueId="1">
<layers>
<Slice uniqueId="11"><Params name="Common"><Param name="Name" T="STRING" default="Layer" value="Links"/></Params>
<InputRect><v x="40" y="60"/><v x="600" y="60"/><v x="600" y="500"/><v x="40" y="500"/></InputRect></Slice>
<Slice uniqueId="12"><Params name="Common"><Param name="Name" T="STRING" default="Layer" value="Mitte"/></Params>
<InputRect><v x="700" y="300"/><v x="1200" y="300"/><v x="1200" y="800"/><v x="700" y="800"/></InputRect></Slice>
<Slice uniqueId="13"><Params name="Common"><Param name="Name" T="STRING" default="Layer" value="Rechts"/></Params>
<InputRect><v x="1300" y="560"/><v x="1880" y="560"/><v x="1880" y="1040"/><v x="1300" y="1040"/></InputRect></Slice>
</layers>
</Screen>
</screens>
</ScreenSetup>
</XmlState>
XML
}

# The host's files where it keeps them, in the prefix's own Documents folder: preferences that
# name a preset with a non-ASCII name, that preset, and a newer one the name must win over.
check_discovery() {
  local host="$documents/Resolume Arena" preset_name="Bühne Ä"
  mkdir -p "$host/Preferences" "$host/Presets/Advanced Output"
  cat >"$host/Preferences/AdvancedOutput.xml" <<XML
<?xml version="1.0" encoding="utf-8"?>
<XmlState name="AdvancedOutput"><ScreenSetup name="ScreenSetup" presetFile="$preset_name"></ScreenSetup></XmlState>
XML
  write_preset "$host/Presets/Advanced Output/$preset_name.xml"
  sleep 1
  write_preset "$host/Presets/Advanced Output/Newer.xml"

  local found
  found=$(run_win volumary-host.exe find-preset 2>"$out/find-preset.err" | sed -n 's/^preset *//p')
  if [[ "$found" == 'C:\users\'*'\Documents\Resolume Arena\Presets\Advanced Output\'"$preset_name.xml" ]]; then
    pass "find-preset finds \"$preset_name.xml\" in the prefix's Documents"
  else
    fail "find-preset finds \"$preset_name.xml\" in the prefix's Documents (got \"$found\")"
  fi

  # The file found, read through its Windows path, gives the slices Linux reads from it.
  if run_win volumary-host.exe slices "$found" >"$out/slices-windows.json" 2>"$out/slices-windows.err" &&
    "$linux_build/volumary-host" slices "$host/Presets/Advanced Output/$preset_name.xml" >"$out/slices-linux.json" &&
    grep -q '"name": "Mitte"' "$out/slices-windows.json" &&
    diff -u "$out/slices-linux.json" "$out/slices-windows.json" >"$out/slices.diff"; then
    pass "slices reads the found preset as on Linux"
  else
    fail "slices reads the found preset as on Linux (see $out/slices.diff, $out/slices-windows.err)"
  fi

  # Linux reads the same folder as its Documents; both renders then draw the same slices.
  mkdir -p "$work/linux-home"
  ln -sfn "$documents" "$work/linux-home/Documents"
  if ! render_both discovered HOME="$work/linux-home" -- --frames 10 --size 320x180 --set "Target=Each Slice"; then
    fail "Each Slice render with the discovered preset (see $out/discovered-*.log)"
  elif ! same_picture discovered; then
    fail "Each Slice render with the discovered preset matches Linux ($(cat "$out/discovered.diff"))"
  elif ! run_win volumary-host.exe render --frames 10 --size 320x180 --output "$(winpath "$out/whole-windows.png")" \
    >"$out/whole-windows.log" 2>&1 ||
    "$linux_build/volumary_image_diff" "$out/discovered-windows.png" "$out/whole-windows.png" >/dev/null 2>&1; then
    fail "Each Slice render with the discovered preset draws the slices (it looks like the whole frame)"
  else
    pass "Each Slice render loads the discovered preset and matches Linux ($(cat "$out/discovered.diff"))"
  fi

  # The same preset named by its non-ASCII path: the plug-in opens it itself.
  if run_win volumary-host.exe render --frames 10 --size 320x180 --layout "$found" \
    --output "$(winpath "$out/layout-windows.png")" >"$out/layout-windows.log" 2>&1 &&
    "$linux_build/volumary_image_diff" "$out/layout-windows.png" "$out/discovered-windows.png" >"$out/layout.diff"; then
    pass "--layout with the preset's Windows path draws the same slices"
  else
    fail "--layout with the preset's Windows path draws the same slices (see $out/layout-windows.log, $out/layout.diff)"
  fi
}

# GIF and MP4 go to ffmpeg through a pipe; under wine a stand-in (fake-ffmpeg/ffmpeg.exe)
# records what arrives. Without any ffmpeg the tool says what is missing.
declare -A FFMPEG_FILTERS=(
  [gif]="split[a][b];[a]palettegen=stats_mode=full[p];[b][p]paletteuse=dither=sierra2_4a"
  [mp4]="pad=ceil(iw/2)*2:ceil(ih/2)*2"
)

check_ffmpeg_output() {
  local frames=4 width=32 height=16
  local expected=$((frames * width * height * 4)) kind file header data
  for kind in gif mp4; do
    file="$out/clip ä.$kind"
    if ! WINEPATH="$(winpath "$win_build/fake-ffmpeg")" run_win volumary-host.exe render --frames $frames \
      --size ${width}x$height --output "$(winpath "$file")" >"$out/ffmpeg-$kind.log" 2>&1; then
      fail "$kind through ffmpeg's pipe (see $out/ffmpeg-$kind.log)"
      continue
    fi
    header=$(sed '/^$/q' "$file" | wc -c)
    data=$(($(stat -c %s "$file") - header))
    if [ "$data" -ne "$expected" ]; then
      fail "$kind through ffmpeg's pipe: $data bytes of frames arrived, not $expected"
    elif ! sed '/^$/q' "$file" | grep -qxF -- "${FFMPEG_FILTERS[$kind]}" ||
      ! sed '/^$/q' "$file" | grep -qF -- ".clip ä.$kind.partial-"; then
      fail "$kind through ffmpeg's pipe: the arguments came apart (see $file)"
    else
      pass "$kind through ffmpeg's pipe: arguments whole, $data bytes of frames"
    fi
  done
  if run_win volumary-host.exe render --frames 2 --size 32x16 --output "$(winpath "$out/none.gif")" \
    >"$out/no-ffmpeg.log" 2>&1; then
    fail "without ffmpeg a GIF render fails"
  elif grep -q "ffmpeg.exe" "$out/no-ffmpeg.log"; then
    pass "without ffmpeg a GIF render fails and says so"
  else
    fail "without ffmpeg a GIF render says so (see $out/no-ffmpeg.log)"
  fi
}

# bench through the DLL on WGL: one JSON document with every case and positive wall times,
# and GPU times when wine's OpenGL offers timer queries.
check_bench() {
  local json="$out/bench-windows.json"
  if ! run_win volumary-host.exe bench --size 320x180 --json >"$json" 2>"$out/bench-windows.err"; then
    fail "bench --json runs (see $out/bench-windows.err)"
    return
  fi
  local rows positive
  rows=$(grep -cE '^    \{"case": ' "$json")
  positive=$(grep -cE '"wall_ms": [0-9.]*[1-9][0-9.]*, "fps": [0-9.]*[1-9]' "$json")
  if [ "$rows" -eq 6 ] && [ "$positive" -eq 6 ] && grep -q '"size": "320x180"' "$json" &&
    [ "$(tail -n 1 "$json")" = "}" ]; then
    local gpu="wall time only"
    grep -q '"timer_queries": true' "$json" && gpu="GPU and wall time"
    pass "bench --json gives 6 cases with $gpu ($(sed -n 's/^  "renderer": \(.*\),$/\1/p' "$json"))"
  else
    fail "bench --json gives 6 cases with positive times (see $json)"
  fi
}

main() {
  mkdir -p "$work" "$out"
  local started=$SECONDS
  start_x_server || exit 1
  make_prefix || exit 1
  echo "windows e2e: wine $("$WINE64" --version 2>/dev/null), display $DISPLAY"
  check_info
  check_gl_tests
  check_renders
  check_discovery
  check_ffmpeg_output
  check_bench
  echo "windows e2e: $failures failure(s) in $((SECONDS - started)) s"
  [ "$failures" -eq 0 ]
}

main
