#!/usr/bin/env bash
# Checks the release zips that scripts/package.sh made against the builds they came from.
# Prints "  ok NAME" or "  FAIL NAME: why" per check and exits non-zero when any failed.
#   tests/check_package.sh ZIP WINDOWS_BUILD_DIR LINUX_HOST MACOS_ZIP MACOS_BUNDLE
set -uo pipefail
cd "$(dirname "$0")/.."
zip_path=$1 windows=$2 linux_host=$3 macos_zip=$4 macos_bundle=$5
version=$(head -n 1 VERSION)
# shellcheck source=tests/checks.sh
. tests/checks.sh

# What both zips carry besides the plug-in: the guide, its pictures and the sample layouts.
guide_pictures_and_examples() {
  echo GUIDE.md
  (cd examples && printf 'examples/%s\n' *.xml)
  grep -o '!\[[^]]*\]([^)]*)' docs/GUIDE.md | sed 's/.*(\(.*\))/\1/'
}

expected() {
  printf '%s\n' Volumary.dll volumary-host.exe
  guide_pictures_and_examples
}

check "zip named after VERSION" "$zip_path is not dist/Volumary-$version-windows-x64.zip" \
  test "$(basename "$zip_path")" = "Volumary-$version-windows-x64.zip"
check "zip exists" "$zip_path is missing" test -f "$zip_path"
unzip -Z1 "$zip_path" 2>/dev/null | sort >"$work/listed"
expected | sort -u >"$work/expected"
check "zip holds exactly the plug-in, the tool, the guide, its pictures and the examples" \
  "$(diff "$work/expected" "$work/listed" | grep '^[<>]' | tr '\n' ' ')" cmp -s "$work/expected" "$work/listed"
unzip -p "$zip_path" Volumary.dll >"$work/Volumary.dll" 2>/dev/null
check "zip's DLL is the built one" "it differs from $windows/Volumary.dll" cmp -s "$work/Volumary.dll" "$windows/Volumary.dll"
unzip -p "$zip_path" volumary-host.exe >"$work/volumary-host.exe" 2>/dev/null
check "zip's tool is the built one" "it differs from $windows/volumary-host.exe" \
  cmp -s "$work/volumary-host.exe" "$windows/volumary-host.exe"

# The version resource as the file's properties show it, read back by windres.
x86_64-w64-mingw32-windres -i "$work/Volumary.dll" -O rc >"$work/version.rc" 2>/dev/null
major_minor_patch=$(echo "$version" | sed 's/\./, /g')
for value in "\"ProductName\", \"Volumary\"" "\"FileVersion\", \"$version\"" "\"ProductVersion\", \"$version\"" \
  "\"FileDescription\", \"Volumary "; do
  check "version resource has $value" "not in the DLL's resource" grep -qF "VALUE $value" "$work/version.rc"
done
check "version resource's binary file version is $version" "no FILEVERSION $major_minor_patch, 0" \
  grep -qF "FILEVERSION $major_minor_patch, 0" "$work/version.rc"

check "volumary-host --version (Linux) says $version" "it says $("$linux_host" --version 2>&1)" \
  test "$("$linux_host" --version 2>&1)" = "volumary-host $version"
exe_says=$(/usr/lib/wine/wine64 "$work/volumary-host.exe" --version 2>/dev/null | tr -d '\r')
check "zip's volumary-host.exe --version says $version" "it says $exe_says" test "$exe_says" = "volumary-host $version"
check "README names this version's zip" "README.md does not mention Volumary-$version-windows-x64.zip" \
  grep -qF "Volumary-$version-windows-x64.zip" README.md

# The macOS zip: the bundle as built (its files, the executable still executable), the guide,
# its pictures and the examples.
check "macOS zip named after VERSION" "$macos_zip is not dist/Volumary-$version-macos.zip" \
  test "$(basename "$macos_zip")" = "Volumary-$version-macos.zip"
check "macOS zip exists" "$macos_zip is missing" test -f "$macos_zip"
unzip -Z1 "$macos_zip" 2>/dev/null | sort >"$work/macos-listed"
{
  (cd "$(dirname "$macos_bundle")" && find "$(basename "$macos_bundle")" -type f)
  guide_pictures_and_examples
} | sort -u >"$work/macos-expected"
check "macOS zip holds exactly the bundle, the guide, its pictures and the examples" \
  "$(diff "$work/macos-expected" "$work/macos-listed" | grep '^[<>]' | tr '\n' ' ')" \
  cmp -s "$work/macos-expected" "$work/macos-listed"
for file in Contents/MacOS/Volumary Contents/Info.plist; do
  unzip -p "$macos_zip" "Volumary.bundle/$file" >"$work/bundle-file" 2>/dev/null
  check "macOS zip's $file is the built one" "it differs from $macos_bundle/$file" \
    cmp -s "$work/bundle-file" "$macos_bundle/$file"
done
mode=$(unzip -Z "$macos_zip" Volumary.bundle/Contents/MacOS/Volumary 2>/dev/null | cut -c1-10)
check "macOS zip keeps the executable executable" "its mode is '$mode'" test "$mode" = "-rwxr-xr-x"
check "README names this version's macOS zip" "README.md does not mention Volumary-$version-macos.zip" \
  grep -qF "Volumary-$version-macos.zip" README.md

exit $failed
