#!/usr/bin/env bash
# The sanitizer stage of the test command, and the one tree that builds and runs the engine,
# platform and CLI suites: build-asan/ with clang, AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer (no recovery: the first report ends the test with an error), run
# with ctest. Warnings are errors here as in the GCC tree, so the suites' own files, which only
# this tree compiles, are warning-checked too.
# The same tree holds the libFuzzer targets (the libraries carry the fuzzer's coverage hooks),
# so the fuzzing stage after this one (scripts/fuzz-tests.sh) compiles nothing again.
# The GUI suites are left out: Qt's offscreen platform alone doubles the build and its
# fontconfig caches are reported as leaks, so they stay in the GCC tree.
# ccache keeps a second run quick. Prints ctest's own summary line, which test.sh counts.
#   scripts/sanitize-tests.sh
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-asan"
jobs="${PELLUCOR_JOBS:-2}"

source "$root/scripts/ccache-env.sh"

# A tree an earlier version configured with GCC cannot take the fuzzer's flags: start it anew.
if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang' "$build/CMakeCache.txt"; then
    rm -rf "$build"
fi
# -O1 keeps the instrumented suites quick to run; line tables are all a sanitizer's stack trace
# needs, and they build quicker than full debug information.
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-gline-tables-only -O1" -DPELLUCOR_FUZZ=ON -DPELLUCOR_BUILD_GUI=OFF \
    -DPELLUCOR_WARNINGS_AS_ERRORS=ON >/dev/null || exit 1
cmake --build "$build" -- -j"$jobs" || exit 1

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
ctest --test-dir "$build" --output-on-failure -j"$jobs"
