# Sanitizer settings for the test run of build/asan (scripts/test.sh, stage asan); sourced.
# ASan:
#   halt_on_error=1               the first report ends the process with an error, so ctest
#                                 counts the test as failed.
#   detect_leaks=1                leaks fail too. No leak needs suppressing: see the driver
#                                 preload below.
#   alloc_dealloc_mismatch=1      kept on (it is the default): every new/delete pair must match,
#                                 in Mesa's LLVM too; the GL test bed replaces operator new as
#                                 a whole family so that it cannot split a pair.
#   check_initialization_order=1  the plug-in registers itself from a static constructor; an
#                                 order that only works by luck fails.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:alloc_dealloc_mismatch=1:check_initialization_order=1"
# UBSan: a report fails the test with its stack (the build also stops at the first, through
# -fno-sanitize-recover=undefined).
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

# Mesa unloads its driver (swrast_dri.so, with LLVM) when volumary-host ends EGL at exit;
# LeakSanitizer then finds the driver's leftovers in a library that is gone, whose frames it
# can neither name nor match to a suppression. Loading the driver up front keeps it, and its
# leftovers, in memory. The preload comes before the ASan runtime, hence
# verify_asan_link_order=0.
mesa_driver=/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so
if [ -f "$mesa_driver" ]; then
  export LD_PRELOAD="$mesa_driver${LD_PRELOAD:+:$LD_PRELOAD}"
  export ASAN_OPTIONS="$ASAN_OPTIONS:verify_asan_link_order=0"
fi
