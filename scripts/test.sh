#!/usr/bin/env bash
# The project's test command. Installs missing packages, builds build/linux and
# build/windows with warnings as errors, runs the Linux tests with ctest and the Windows tests
# under wine, and ends with one line "N passed, N failed".
#
#   ./scripts/test.sh               every stage in STAGES, in order
#   ./scripts/test.sh linux_tests   only the named stages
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

# --- wine -----------------------------------------------------------------------------------
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver

wine_env() {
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
  log=$(mktemp)
  "$@" --gtest_brief=1 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  local passed failed
  # One "[  FAILED  ] Suite.Name (N ms)" line per failed test; wine's output ends lines in CR.
  passed=$(tr -d '\r' <"$log" | sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\..*/\1/p' | tail -1)
  failed=$(tr -d '\r' <"$log" | grep -cE '^\[  FAILED  \] [A-Za-z_][^ ]* \([0-9]+ ms\)$')
  rm -f "$log"
  passed=${passed:-0}
  failed=${failed:-0}
  if [ "$rc" -ne 0 ] && [ "$failed" -eq 0 ]; then
    echo "$1 ended with status $rc before reporting its failures"
    failed=1
  fi
  count "$passed" "$failed"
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

stage_linux_tests() {
  local log
  log=$(mktemp)
  ctest --test-dir build/linux --output-on-failure -j"$JOBS" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  local summary total failed
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)
  rm -f "$log"
  if [ -z "$summary" ]; then
    return 1
  fi
  failed=$(echo "$summary" | sed 's/.*passed, \([0-9]*\) tests\? failed.*/\1/')
  total=$(echo "$summary" | sed 's/.*out of \([0-9]*\).*/\1/')
  count $((total - failed)) "$failed"
  [ "$rc" -eq 0 ]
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
  local log rc
  log=$(mktemp)
  (
    # shellcheck source=tests/sanitizers/options.sh
    . tests/sanitizers/options.sh
    # The Windows DLL's interface is not built here; linux_tests checks it.
    ctest --test-dir build/asan --output-on-failure -j"$JOBS" -E '^windows_dll_interface$'
  ) 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  local summary failed total
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)
  rm -f "$log"
  [ -n "$summary" ] || return 1
  failed=$(echo "$summary" | sed 's/.*passed, \([0-9]*\) tests\? failed.*/\1/')
  total=$(echo "$summary" | sed 's/.*out of \([0-9]*\).*/\1/')
  count $((total - failed)) "$failed"
  [ "$rc" -eq 0 ]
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
  log=$(mktemp)
  tests/windows/e2e.sh build/windows build/linux 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  count "$(grep -c '^  ok ' "$log")" "$(grep -c '^  FAIL ' "$log")"
  rm -f "$log"
  return "$rc"
}

# The release zip made by scripts/package.sh, checked against the builds it came from.
stage_package() {
  local zip log
  log=$(mktemp)
  # Into a file of its own: tee to /dev/stderr would reopen, and so empty, a log file the
  # caller sent this run to.
  ./scripts/package.sh >"$log" || {
    cat "$log"
    rm -f "$log"
    return 1
  }
  cat "$log"
  zip=$(tail -n 1 "$log")
  rm -f "$log"
  wine_env
  log=$(mktemp)
  tests/check_package.sh "$zip" build/windows build/linux/volumary-host 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  wine_stop
  count "$(grep -c '^  ok ' "$log")" "$(grep -c '^  FAIL ' "$log")"
  rm -f "$log"
  return "$rc"
}

STAGES=(deps build_linux build_windows linux_tests windows_tests windows_e2e package tsan_loader asan fuzz)

# --- runner ---------------------------------------------------------------------------------
if [ $# -gt 0 ]; then
  STAGES=("$@")
fi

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
