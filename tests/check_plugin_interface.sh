#!/usr/bin/env bash
# Fails when the plug-in exports anything but plugMain and SetLogCallback, or when the Windows
# DLL imports a DLL that does not ship with Windows.
#   check_plugin_interface.sh dll PATH/Volumary.dll
#   check_plugin_interface.sh so  PATH/Volumary.so
set -euo pipefail

kind=$1
lib=$2
expected_exports="SetLogCallback plugMain"
# Windows' own DLLs (lower case); anything else would have to be shipped next to the plug-in.
system_dlls=" kernel32.dll msvcrt.dll user32.dll gdi32.dll shell32.dll ole32.dll oleaut32.dll
  advapi32.dll opengl32.dll ws2_32.dll shlwapi.dll comdlg32.dll version.dll winmm.dll
  bcrypt.dll ucrtbase.dll "

if [ ! -f "$lib" ]; then
  echo "FAIL: $lib does not exist (build it first)"
  exit 1
fi

status=0
case "$kind" in
  dll)
    dump=$(x86_64-w64-mingw32-objdump -p "$lib")
    imports=$(printf '%s\n' "$dump" | sed -n 's/^\s*DLL Name: //p')
    for dll in $imports; do
      lower=$(printf '%s' "$dll" | tr 'A-Z' 'a-z')
      if printf '%s\n' $system_dlls | grep -qx "$lower"; then
        echo "import ok: $dll"
      else
        echo "FAIL: imports $dll, which does not ship with Windows"
        status=1
      fi
    done
    # Export names from the table after "[Ordinal/Name Pointer] Table".
    exports=$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' \
              | sed -n 's/^\s*\[\s*[0-9]*\]\s*//p' | sort | tr '\n' ' ' | sed 's/ $//')
    ;;
  so)
    exports=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBRVWi]$/ {print $3}' | sort | tr '\n' ' ' | sed 's/ $//')
    ;;
  *)
    echo "usage: $0 dll|so LIBRARY"; exit 2 ;;
esac

if [ "$exports" != "$expected_exports" ]; then
  echo "FAIL: exports [$exports], expected [$expected_exports]"
  status=1
else
  echo "exports ok: $exports"
fi
exit $status
