#!/usr/bin/env bash
# The project's test command. Installs missing packages, builds build/linux and
# build/windows with warnings as errors and the macOS bundle in build/macos, runs the Linux
# tests with ctest and the Windows tests under wine, and ends with one line "N passed, N failed".
#
#   ./scripts/test.sh               every stage in STAGES, in order
#   ./scripts/test.sh linux_tests   only the named stages
#
# An interrupted run removes its logs and stops the wine server it started.
#
# Adding a stage: write a function stage_NAME below and add NAME to STAGES. A test stage adds
# its counts with `count PASSED FAILED`; a stage that fails without counting counts as one
# failure. A failing build_* or deps stage stops the run.
set -uo pipefail

cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=${JOBS:-2}
PASSED=0
FAILED=0

count() {
  PASSED=$((PASSED + $1))
  FAILED=$((FAILED + $2))
}

WINE_STARTED=""

# Every log of this run, removed when it ends however it ends.
LOGS=$(mktemp -d)
new_log() {
  mktemp "$LOGS/log.XXXXXX"
}

cleanup() {
  [ -z "$WINE_STARTED" ] || wine_stop
  rm -rf "$LOGS"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Runs a command with its output shown and kept in the log $1; returns the command's status.
teed() {
  local log=$1
  shift
  "$@" 2>&1 | tee "$log"
  return "${PIPESTATUS[0]}"
}

# --- wine -----------------------------------------------------------------------------------
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver

wine_env() {
  WINE_STARTED=1
  export WINEPREFIX="$ROOT/build/wine-prefix"
  export WINEARCH=win64
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "creating the wine prefix $WINEPREFIX"
    "$WINE" wineboot -i >/dev/null 2>&1
  fi
}

wine_stop() {
  "$WINESERVER" -k 2>/dev/null || true
}

# Runs a GoogleTest executable and counts its results from its summary lines.
run_gtest() {
  local log
  log=$(new_log)
  teed "$log" "$@" --gtest_brief=1
  local rc=$?
  local passed failed
  # One "[  FAILED  ] Suite.Name (N ms)" line per failed test; wine's output ends lines in CR.
  passed=$(tr -d '\r' <"$log" | sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\..*/\1/p' | tail -1)
  failed=$(tr -d '\r' <"$log" | grep -cE '^\[  FAILED  \] [A-Za-z_][^ ]* \([0-9]+ ms\)$')
  rm -f "$log"
  failed=${failed:-0}
  if [ -z "$passed" ] && [ "$failed" -eq 0 ]; then
    echo "$1 ended with status $rc without its summary"
    failed=1
  elif [ "$rc" -ne 0 ] && [ "$failed" -eq 0 ]; then
    echo "$1 ended with status $rc before reporting its failures"
    failed=1
  fi
  passed=${passed:-0}
  count "$passed" "$failed"
  [ "$rc" -eq 0 ]
}

# Runs ctest on the build folder $1 with any further arguments and counts its summary line.
# CTEST_SETUP, when set, names a file sourced first, in the subshell ctest runs in.
ctest_in() (
  if [ -n "${CTEST_SETUP:-}" ]; then
    # shellcheck disable=SC1090
    . "$CTEST_SETUP"
  fi
  ctest --test-dir "$1" --output-on-failure -j"$JOBS" "${@:2}"
)

run_ctest() {
  local log rc
  log=$(new_log)
  teed "$log" ctest_in "$@"
  rc=$?
  local summary failed total
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)
  rm -f "$log"
  [ -n "$summary" ] || return 1
  failed=$(echo "$summary" | sed 's/.*passed, \([0-9]*\) tests\? failed.*/\1/')
  total=$(echo "$summary" | sed 's/.*out of \([0-9]*\).*/\1/')
  count $((total - failed)) "$failed"
  [ "$rc" -eq 0 ]
}

# --- stages ---------------------------------------------------------------------------------
stage_deps() {
  ./scripts/install-deps.sh
}

stage_build_linux() {
  cmake -S . -B build/linux -DVOLUMARY_WERROR=ON && cmake --build build/linux -j"$JOBS"
}

stage_build_windows() {
  cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DVOLUMARY_WERROR=ON &&
    cmake --build build/windows -j"$JOBS"
}

# The macOS bundle, cross-built (scripts/build-macos.sh) and checked by its structure: no Mac
# runs it here. The first build on a machine also builds libc++ for both architectures.
stage_build_macos() {
  local start log
  start=$(date +%s)
  ./scripts/build-macos.sh || return 1
  echo "build_macos: built in $(($(date +%s) - start)) s, $(wc -c <build/macos/Volumary.bundle/Contents/MacOS/Volumary) bytes"
  log=$(new_log)
  teed "$log" tests/check_macos_bundle.sh build/macos/Volumary.bundle
  local rc=$?
  count "$(grep -c '^  ok ' "$log")" "$(grep -c '^  FAIL ' "$log")"
  rm -f "$log"
  return "$rc"
}

stage_linux_tests() {
  run_ctest build/linux
}

stage_windows_tests() {
  wine_env
  local status=0
  for exe in build/windows/volumary_tests.exe build/windows/volumary_normalised_tests.exe; do
    echo "== $exe (wine)"
    run_gtest "$WINE" "$exe" || status=1
  done
  wine_stop
  return $status
}

# The slice loader's tests and plugMain's two-thread tests once more, built with ThreadSanitizer in build/tsan.
stage_tsan_loader() {
  local flags=-fsanitize=thread
  cmake -S . -B build/tsan -DVOLUMARY_TSAN=ON -DCMAKE_CXX_FLAGS=$flags -DCMAKE_C_FLAGS=$flags \
    -DCMAKE_EXE_LINKER_FLAGS=$flags -DCMAKE_SHARED_LINKER_FLAGS=$flags >/dev/null &&
    cmake --build build/tsan -j"$JOBS" --target volumary_loader_tests || return 1
  TSAN_OPTIONS="halt_on_error=1" run_gtest build/tsan/volumary_loader_tests
}

# The whole Linux suite once more, built with AddressSanitizer and UndefinedBehaviorSanitizer in
# build/asan. The settings, and what they do about Mesa, which is not built with the sanitizers,
# are in tests/sanitizers/options.sh, each explained there.
stage_asan() {
  local flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_C_FLAGS=$flags" \
    "-DCMAKE_EXE_LINKER_FLAGS=$flags" "-DCMAKE_SHARED_LINKER_FLAGS=$flags" "-DCMAKE_MODULE_LINKER_FLAGS=$flags" \
    -DVOLUMARY_WINDOWS_DLL="$ROOT/build/windows/Volumary.dll" >/dev/null &&
    cmake --build build/asan -j"$JOBS" || return 1
  # The Windows DLL's interface is not built here; linux_tests checks it.
  CTEST_SETUP=tests/sanitizers/options.sh run_ctest build/asan -E '^windows_dll_interface$'
}

# The slice readers' libFuzzer targets (clang), built in build/fuzz, each run for about a
# minute (FUZZ_SECONDS) from the committed seed corpus; new inputs stay in build/fuzz. Inputs
# grow to 384 KiB and any one taking 10 s fails, so that a cost that grows faster than the
# input shows as well as a crash.
stage_fuzz() {
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -DVOLUMARY_FUZZ=ON -DVOLUMARY_TESTS=OFF >/dev/null &&
    cmake --build build/fuzz -j"$JOBS" --target fuzz_xml_reader fuzz_parse_preset || return 1
  local status=0 target
  for target in fuzz_xml_reader fuzz_parse_preset; do
    echo "== $target"
    mkdir -p "build/fuzz/corpus/$target"
    if "build/fuzz/$target" -max_total_time="${FUZZ_SECONDS:-60}" -max_len=393216 -timeout=10 \
      -dict=fuzz/preset.dict -print_final_stats=1 \
      "build/fuzz/corpus/$target" fuzz/corpus/preset 2>&1 | tail -n 12; [ "${PIPESTATUS[0]}" -eq 0 ]; then
      count 1 0
    else
      count 0 1
      status=1
    fi
  done
  return $status
}

# The Windows build end to end under wine, with its own X server and wine prefix.
stage_windows_e2e() {
  local log
  log=$(new_log)
  teed "$log" tests/windows/e2e.sh build/windows build/linux
  local rc=$?
  count "$(grep -c '^  ok ' "$log")" "$(grep -c '^  FAIL ' "$log")"
  rm -f "$log"
  return "$rc"
}

# The release zips made by scripts/package.sh, checked against the builds they came from.
stage_package() {
  local zip log
  log=$(new_log)
  # Into a file of its own: tee to /dev/stderr would reopen, and so empty, a log file the
  # caller sent this run to.
  ./scripts/package.sh >"$log" || {
    cat "$log"
    rm -f "$log"
    return 1
  }
  cat "$log"
  zip=$(grep -- '-windows-x64\.zip$' "$log" | tail -n 1)
  macos_zip=$(grep -- '-macos\.zip$' "$log" | tail -n 1)
  rm -f "$log"
  wine_env
  log=$(new_log)
  teed "$log" tests/check_package.sh "$zip" build/windows build/linux/volumary-host "$macos_zip" build/macos/Volumary.bundle
  local rc=$?
  wine_stop
  count "$(grep -c '^  ok ' "$log")" "$(grep -c '^  FAIL ' "$log")"
  rm -f "$log"
  return "$rc"
}

STAGES=(deps build_linux build_windows build_macos linux_tests windows_tests windows_e2e package tsan_loader asan fuzz)
ALL_STAGES=("${STAGES[@]}")

# --- runner ---------------------------------------------------------------------------------
if [ $# -gt 0 ]; then
  STAGES=("$@")
fi
for stage in "${STAGES[@]}"; do
  if ! declare -F "stage_$stage" >/dev/null; then
    echo "test.sh: no stage \"$stage\"; the stages are: ${ALL_STAGES[*]}" >&2
    exit 2
  fi
done

for stage in "${STAGES[@]}"; do
  echo
  echo "==== $stage"
  before=$FAILED
  "stage_$stage"
  rc=$?
  if [ "$rc" -ne 0 ]; then
    [ "$FAILED" -eq "$before" ] && count 0 1
    echo "==== $stage FAILED"
    case "$stage" in
      deps | build_*)
        echo
        echo "$PASSED passed, $FAILED failed"
        exit 1
        ;;
    esac
  fi
done

echo
echo "$PASSED passed, $FAILED failed"
[ "$FAILED" -eq 0 ]
