#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (the asan preset,
# into build-asan/) and runs the whole test suite there once more, the replay of every
# fuzz corpus included. Any sanitizer report fails the test that made it.
# Arguments go to ctest, like tools/test.sh's.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake --preset asan -G Ninja "${launcher[@]}" >/dev/null
cmake --build --preset asan

# An allocation no machine can satisfy (a corrupt file's count of 2^32 elements) fails
# as it does in the program, where malloc returns null, instead of ending the process.
# Leaks: only what Qt and the system libraries keep for the life of the process, matched
# on the two innermost frames (the allocator and its caller), so a block that our code
# allocates and loses is never covered by a library further down the stack.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:malloc_context_size=2:allocator_may_return_null=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$top/tools/lsan.supp:print_suppressions=0"

# Left to the plain build:
# - win32_layer builds and runs the Win32 layer with mingw-w64 under wine; nothing of it
#   is built with the sanitizers.
# - the tests that drive the real program on an X server by the wall clock (the window at
#   start, the relaunch, the accessibility and connecting walk-throughs): the instrumented
#   program starts several times slower and misses their waits on a loaded machine, and
#   at exit it reports blocks of a library unloaded before the leak check, which has no
#   name to suppress (our code is all in the executable, never unloaded). The same program
#   runs instrumented in tst_startup and tst_endtoend (offscreen, against the development
#   daemon), leak check included.
cd build-asan
ctest --output-on-failure --timeout 300 -j2 \
    -E '^(win32_layer|tst_window_at_start|tst_relaunch|tst_accessibility|tst_connecting)$' "$@"
