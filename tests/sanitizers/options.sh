# Sanitizer settings for the test run of build/asan (scripts/test.sh, stage asan); sourced.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# ASan: any report ends the process with an error, so ctest counts the test as failed.
#   detect_leaks=1               leaks fail too; tests/sanitizers/lsan.supp lets off the
#                                graphics stack's own, never the project's.
#   alloc_dealloc_mismatch=1     kept on (the default): new/delete pairs must match everywhere.
#   detect_stack_use_after_return=0  the default; turning it on doubles the GL tests' time.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:alloc_dealloc_mismatch=1:strict_string_checks=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0"
# UBSan: a report fails the test (the build also stops at the first, -fno-sanitize-recover).
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
