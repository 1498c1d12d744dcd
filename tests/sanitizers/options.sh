# Sanitizer settings for the test run of build/asan (scripts/test.sh, stage asan); sourced.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# ASan:
#   halt_on_error=1               the first report ends the process with an error, so ctest
#                                 counts the test as failed.
#   detect_leaks=1                leaks fail too; lsan.supp lets off the graphics stack's own,
#                                 never the project's.
#   alloc_dealloc_mismatch=1      kept on (it is the default): every new/delete pair must match,
#                                 in Mesa's LLVM too; the GL test bed replaces operator new as
#                                 a whole family so that it cannot split a pair.
#   check_initialization_order=1  the plug-in registers itself from a static constructor; an
#                                 order that only works by luck fails.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:alloc_dealloc_mismatch=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0"
# UBSan: a report fails the test with its stack (the build also stops at the first, through
# -fno-sanitize-recover=undefined).
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
