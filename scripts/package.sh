#!/usr/bin/env bash
# Builds the Windows plug-in and tool (or reuses build/windows when it is up to date) and
# writes the release zip dist/Volumary-<version>-windows-x64.zip: Volumary.dll,
# volumary-host.exe, GUIDE.md, the pictures the guide shows and the sample layouts of examples/.
# The version is the VERSION file's.
set -euo pipefail
cd "$(dirname "$0")/.."

version=$(head -n 1 VERSION)
zip_path=dist/Volumary-$version-windows-x64.zip

./scripts/install-deps.sh
cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DVOLUMARY_WERROR=ON >/dev/null
cmake --build build/windows -j"${JOBS:-2}" --target Volumary volumary-host

# The guide's pictures are the ones its Markdown links to, kept at the same relative paths.
pictures() {
  grep -o '!\[[^]]*\]([^)]*)' docs/GUIDE.md | sed 's/.*(\(.*\))/\1/' | sort -u
}

staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
cp build/windows/Volumary.dll build/windows/volumary-host.exe docs/GUIDE.md "$staging/"
mkdir -p "$staging/examples"
cp examples/*.xml "$staging/examples/"
while read -r picture; do
  [ -f "docs/$picture" ] || { echo "package: docs/GUIDE.md shows $picture, which is missing" >&2; exit 1; }
  mkdir -p "$staging/$(dirname "$picture")"
  cp "docs/$picture" "$staging/$picture"
done < <(pictures)

mkdir -p dist
rm -f "$zip_path"
zip_abs=$PWD/$zip_path
(cd "$staging" && zip -q -X -D -r "$zip_abs" .)
echo "$zip_path"
