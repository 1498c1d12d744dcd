#!/usr/bin/env bash
# volumary-host's slices and find-preset commands: their output, messages and exit codes.
#   tool_slices_test.sh VOLUMARY_HOST SOURCE_DIR
set -u
HOST=$1
SRC=$2
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# expect_error FILE WORDS: status 1 and one stderr line holding WORDS, nothing on stdout.
expect_error() {
  local out err rc
  out=$("$HOST" slices "$1" 2>"$TMP/err")
  rc=$?
  err=$(cat "$TMP/err")
  [ "$rc" -eq 1 ] || fail "slices $1: status $rc"
  [ -z "$out" ] || fail "slices $1: printed $out"
  [ "$(wc -l <"$TMP/err")" -eq 1 ] || fail "slices $1: stderr is not one line: $err"
  [[ "$err" == *"$2"* ]] || fail "slices $1: '$err' does not say '$2'"
}

# A preset with two screens, a mask, a disabled polygon and an escaped name.
expected='{
  "compositionWidth": 1920,
  "compositionHeight": 1080,
  "screenCount": 2,
  "presetFile": "",
  "slices": [
    {"name": "Left & Up", "screen": 1, "enabled": true, "rectangle": true, "shape": "rectangle", "points": 4, "outline": [0, 0, 960, 0, 960, 1080, 0, 1080]},
    {"name": "Polygon 2", "screen": 2, "enabled": false, "rectangle": false, "shape": "polygon", "points": 3, "outline": [960, 0, 1920, 0, 1440, 1080]}
  ]
}'
out=$("$HOST" slices "$SRC/fuzz/corpus/preset/two-screens.xml")
rc=$?
[ "$rc" -eq 0 ] || fail "slices two-screens.xml: status $rc"
[ "$out" = "$expected" ] || fail "slices two-screens.xml printed:
$out"

# Names that are not UTF-8 or hold quotes and control bytes still make valid JSON.
printf '<ScreenSetup presetFile="a&quot;b&#9;c&#92;"><screens><Screen><layers><S><Params><Param name="Name" value="x\xffy&#x10FFFF;"/></Params><InputRect><v x="1.5" y="0"/><v x="2" y="0"/><v x="2" y="1e-7"/></InputRect></S></layers></Screen></screens></ScreenSetup>' >"$TMP/odd.xml"
out=$("$HOST" slices "$TMP/odd.xml")
[[ "$out" == *'"presetFile": "a\"b\u0009c\\"'* ]] || fail "odd.xml: preset file escaped wrongly: $out"
[[ "$out" == *$'"name": "x\\ufffdy\xf4\x8f\xbf\xbf"'* ]] || fail "odd.xml: name escaped wrongly: $out"
[[ "$out" == *'"outline": [1.5, 0, 2, 0, 2, 1e-07]'* ]] || fail "odd.xml: outline printed wrongly: $out"
printf '<ScreenSetup><screens/></ScreenSetup><CurrentCompositionTextureSize width="nan" height="1e999"/>' >"$TMP/nan.xml"
out=$("$HOST" slices "$TMP/nan.xml")
[[ "$out" == *'"compositionWidth": null'*'"compositionHeight": null'*'"slices": []'* ]] || fail "nan.xml: $out"

# What the effect draws of each outline: its box (a rectangle), its box cut to the outline (a
# polygon: an L, a bow tie) or nothing (all points on one line).
while IFS='|' read -r points want; do
  printf '<ScreenSetup><screens><Screen><layers><Polygon><InputContour>%s</InputContour></Polygon></layers></Screen></screens></ScreenSetup>' "$points" >"$TMP/shape.xml"
  out=$("$HOST" slices "$TMP/shape.xml")
  [[ "$out" == *"$want"* ]] || fail "shape of $points: $out"
done <<'SHAPES'
<v x="0" y="0"/><v x="100" y="0"/><v x="100" y="50"/><v x="0" y="50"/>|"shape": "rectangle", "points": 4,
<v x="0" y="0"/><v x="100" y="0"/><v x="100" y="50"/><v x="50" y="50"/><v x="50" y="100"/><v x="0" y="100"/>|"shape": "polygon", "points": 6,
<v x="0" y="0"/><v x="100" y="0"/><v x="0" y="100"/><v x="100" y="100"/>|"shape": "polygon", "points": 4,
<v x="0" y="0"/><v x="100" y="0"/><v x="50" y="0"/>|"shape": "none", "points": 3,
SHAPES

expect_error "$TMP/missing.xml" "cannot open the file"
expect_error "$TMP" "not a regular file"
mkfifo "$TMP/pipe.xml"
expect_error "$TMP/pipe.xml" "not a regular file"
truncate -s 49M "$TMP/huge.xml"
expect_error "$TMP/huge.xml" "too large (more than 48 MiB)"
head -c 200 "$SRC/fuzz/corpus/preset/two-screens.xml" >"$TMP/cut.xml"
expect_error "$TMP/cut.xml" "cut off"
expect_error "$SRC/CMakeLists.txt" "not an Advanced Output file"
printf '<ScreenSetup/>' >"$TMP/short.xml"
expect_error "$TMP/short.xml" "not an Advanced Output file (shorter than 16 bytes)"
expect_error "$SRC/fuzz/corpus/preset/deep.xml" "nested too deeply"
# A 10 MiB name of control bytes is 60 MiB of JSON: written as it is made, it never stands
# whole in memory.
rss_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
printf '<ScreenSetup><screens><Screen><layers><S><Params><Param name="Name" value="' >"$TMP/control.xml"
head -c $((10 << 20)) /dev/zero | tr '\0' '\1' >>"$TMP/control.xml"
printf '"/></Params><InputRect><v x="0" y="0"/><v x="1" y="0"/><v x="1" y="1"/></InputRect></S></layers></Screen></screens></ScreenSetup>' >>"$TMP/control.xml"
small=$(rss_kib "$HOST" slices "$SRC/fuzz/corpus/preset/two-screens.xml")
large=$(rss_kib "$HOST" slices "$TMP/control.xml")
[ "$("$HOST" slices "$TMP/control.xml" | wc -c)" -gt $((60 << 20)) ] || fail "control.xml: JSON too short"
# The text and the name read from it, 20 MiB, and some room; not the 60 MiB of JSON.
[ $((large - small)) -lt $((40 << 10)) ] || fail "control.xml: peak ${large} KiB against ${small} KiB for a small file"

"$HOST" slices >/dev/null 2>&1
[ $? -eq 2 ] || fail "slices without FILE should be a usage error"

# find-preset on a Documents tree: the preset named by the preferences wins.
docs="$TMP/Documents"
mkdir -p "$docs/Resolume Arena/Preferences" "$docs/Resolume Arena/Presets/Advanced Output"
printf '<ScreenSetup presetFile="Stage A"><screens/></ScreenSetup>' >"$docs/Resolume Arena/Preferences/AdvancedOutput.xml"
cp "$SRC/fuzz/corpus/preset/two-screens.xml" "$docs/Resolume Arena/Presets/Advanced Output/Stage A.xml"
touch -d '2020-01-02 03:04:05 UTC' "$docs/Resolume Arena/Presets/Advanced Output/Stage A.xml"
out=$("$HOST" find-preset --documents "$docs")
rc=$?
[ "$rc" -eq 0 ] || fail "find-preset: status $rc"
[[ "$out" == *"preset     $docs/Resolume Arena/Presets/Advanced Output/Stage A.xml"* ]] || fail "find-preset: $out"
[[ "$out" == *"modified   2020-01-02 03:04:05 UTC"* ]] || fail "find-preset modified: $out"
mkdir -p "$TMP/nowhere"
"$HOST" find-preset --documents "$TMP/nowhere" >/dev/null 2>"$TMP/err"
[ $? -eq 1 ] || fail "find-preset without a host folder should fail"
grep -q "no host folder with a preferences file" "$TMP/err" || fail "find-preset message: $(cat "$TMP/err")"

[ "$failures" -eq 0 ] && echo "volumary-host slices and find-preset: all checks passed"
[ "$failures" -eq 0 ]
