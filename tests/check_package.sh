#!/usr/bin/env bash
# Checks the release zip that scripts/package.sh made against the build it came from. Prints
# "  ok NAME" or "  FAIL NAME: why" per check and exits non-zero when any failed.
#   tests/check_package.sh ZIP WINDOWS_BUILD_DIR LINUX_HOST
set -uo pipefail
cd "$(dirname "$0")/.."
zip_path=$1 windows=$2 linux_host=$3
version=$(head -n 1 VERSION)
failed=0

check() {  # NAME WHY COMMAND...
  local name=$1 why=$2
  shift 2
  if "$@"; then
    echo "  ok $name"
  else
    echo "  FAIL $name: $why"
    failed=1
  fi
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

expected() {
  printf '%s\n' Volumary.dll volumary-host.exe GUIDE.md
  (cd examples && printf 'examples/%s\n' *.xml)
  grep -o '!\[[^]]*\]([^)]*)' docs/GUIDE.md | sed 's/.*(\(.*\))/\1/'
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

exit $failed
