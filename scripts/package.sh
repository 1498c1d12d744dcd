#!/usr/bin/env bash
# Builds the Windows plug-in and tool (or reuses build/windows when it is up to date) and the
# macOS bundle, and writes the release zips:
#   dist/Volumary-<version>-windows-x64.zip  Volumary.dll, volumary-host.exe, GUIDE.md,
#                                            the guide's pictures, examples/*.xml
#   dist/Volumary-<version>-macos.zip        Volumary.bundle and the same
# The version is the VERSION file's. Prints the two zips' paths, one a line, the Windows one
# first.
set -euo pipefail
cd "$(dirname "$0")/.."

version=$(head -n 1 VERSION)
zip_path=dist/Volumary-$version-windows-x64.zip
macos_zip_path=dist/Volumary-$version-macos.zip

./scripts/install-deps.sh
cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DVOLUMARY_WERROR=ON >/dev/null
cmake --build build/windows -j"${JOBS:-2}" --target Volumary volumary-host
./scripts/build-macos.sh >/dev/null

# The guide's pictures are the ones its Markdown links to, kept at the same relative paths.
pictures() {
  grep -o '!\[[^]]*\]([^)]*)' docs/GUIDE.md | sed 's/.*(\(.*\))/\1/' | sort -u
}

staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT

# Zips the guide, its pictures, the sample layouts and the given files or folders as $1.
zip_with_guide() {
  local out=$1 folder=$staging/$(basename "$1" .zip)
  shift
  mkdir -p "$folder"
  cp -R "$@" docs/GUIDE.md "$folder/"
  mkdir -p "$folder/examples"
  cp examples/*.xml "$folder/examples/"
  while read -r picture; do
    [ -f "docs/$picture" ] || { echo "package: docs/GUIDE.md shows $picture, which is missing" >&2; exit 1; }
    mkdir -p "$folder/$(dirname "$picture")"
    cp "docs/$picture" "$folder/$picture"
  done < <(pictures)
  mkdir -p dist
  rm -f "$out"
  local out_abs=$PWD/$out
  (cd "$folder" && zip -q -X -D -r "$out_abs" .)
  echo "$out"
}

zip_with_guide "$zip_path" build/windows/Volumary.dll build/windows/volumary-host.exe
zip_with_guide "$macos_zip_path" build/macos/Volumary.bundle
