#!/usr/bin/env bash
# Checks the macOS bundle that scripts/build-macos.sh made, by its structure: no Mac runs it
# here. Prints "  ok NAME" or "  FAIL NAME: why" per check, the exports and load commands as
# found, and exits non-zero when any check failed.
#   tests/check_macos_bundle.sh BUNDLE
set -uo pipefail
cd "$(dirname "$0")/.."
bundle=$1
executable=$bundle/Contents/MacOS/Volumary
version=$(head -n 1 VERSION)
# shellcheck source=tests/checks.sh
. tests/checks.sh

archs=$(llvm-lipo-14 -archs "$executable" 2>&1 | tr ' ' '\n' | grep . | sort | tr '\n' ' ')
check "executable is universal: arm64 and x86_64" "its architectures are: $archs" test "$archs" = "arm64 x86_64 "

for arch in arm64 x86_64; do
  llvm-objdump-14 --macho --arch="$arch" --private-headers "$executable" >"$work/headers" 2>&1
  llvm-objdump-14 --macho --arch="$arch" --exports-trie "$executable" 2>&1 |
    sed -n 's/^0x[0-9A-Fa-f]*  *//p' | sort >"$work/exports"
  # The libraries the loader must find: every load command that names one.
  awk '/cmd LC_(LOAD|LOAD_WEAK|REEXPORT|LAZY_LOAD|LOAD_UPWARD)_DYLIB$/ { named = 1; next }
       named && /^ *name / { print $2; named = 0 }' "$work/headers" | sort >"$work/libraries"
  minimum=$(awk '/cmd LC_BUILD_VERSION$/ { found = 1 } found && /^ *minos / { print $2; exit }' "$work/headers")
  echo "  $arch exports: $(tr '\n' ' ' <"$work/exports")"
  echo "  $arch loads: $(tr '\n' ' ' <"$work/libraries")"

  check "$arch exports plugMain and SetLogCallback only" "it exports: $(tr '\n' ' ' <"$work/exports")" \
    test "$(tr '\n' ' ' <"$work/exports")" = "_SetLogCallback _plugMain "
  check "$arch loads libSystem (and libc++) only, no framework" "it loads: $(tr '\n' ' ' <"$work/libraries")" \
    test -z "$(grep -v -x -e /usr/lib/libSystem.B.dylib -e /usr/lib/libc++.1.dylib "$work/libraries")"
  check "$arch loads libSystem" "no load command names it" grep -qx /usr/lib/libSystem.B.dylib "$work/libraries"
  check "$arch needs macOS 11.0" "its minimum is '$minimum'" test "$minimum" = 11.0
  rm -f "$work/slice"
  llvm-lipo-14 -thin "$arch" -output "$work/slice" "$executable" 2>/dev/null || cp "$executable" "$work/slice"
  check "$arch names the OpenGL framework it opens" "no /System/Library/Frameworks/OpenGL.framework/OpenGL in it" \
    grep -qaF /System/Library/Frameworks/OpenGL.framework/OpenGL "$work/slice"
  if [ "$arch" = arm64 ]; then
    # Apple silicon runs no code without a signature; an ad-hoc one is the linker's.
    check "arm64 is signed" "no LC_CODE_SIGNATURE" grep -q 'cmd LC_CODE_SIGNATURE$' "$work/headers"
  fi
done

plist=$bundle/Contents/Info.plist
plist_says=$(python3 - "$plist" "$version" <<'EOF' 2>&1
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    p = plistlib.load(f)
want = {"CFBundlePackageType": "BNDL", "CFBundleExecutable": "Volumary", "CFBundleName": "Volumary",
        "CFBundleShortVersionString": sys.argv[2], "CFBundleVersion": sys.argv[2]}
wrong = [f"{k}={p.get(k)!r}" for k, v in want.items() if p.get(k) != v]
if not p.get("CFBundleIdentifier"):
    wrong.append("no CFBundleIdentifier")
print(" ".join(wrong))
EOF
)
check "Info.plist parses and names the bundle, its executable and version $version" "$plist_says" \
  test -z "$plist_says"

exit $failed
