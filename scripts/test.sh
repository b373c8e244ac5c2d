#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the engine, platform, CLI
# and GUI suites on Linux (the GUI offscreen), the Windows backend's suite under Wine, the
# Linux suites again under ASan and UBSan, and every fuzz target briefly on its seeds.
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
jobs="${PELLUCOR_JOBS:-2}"
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT

"$root/scripts/install-deps.sh" || exit 1

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug || exit 1
cmake --build "$build" -- -j"$jobs" || exit 1

ctest --test-dir "$build" --output-on-failure -j"$jobs" 2>&1 | tee "$logs/ctest.log"
linux_status=${PIPESTATUS[0]}

"$root/scripts/wine-tests.sh" 2>&1 | tee "$logs/wine.log"
wine_status=${PIPESTATUS[0]}

# The engine, platform and CLI suites again under AddressSanitizer and UndefinedBehaviorSanitizer
# (no recovery: the first report fails its test). The GUI suites are left out of this tree.
asan="$root/build-asan"
sanitizer_status=0
{ cmake -S "$root" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPELLUCOR_SANITIZE=ON \
      -DPELLUCOR_BUILD_GUI=OFF >/dev/null &&
  cmake --build "$asan" -- -j"$jobs"; } || sanitizer_status=1
if [ "$sanitizer_status" -eq 0 ]; then
    ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir "$asan" --output-on-failure -j"$jobs" 2>&1 | tee "$logs/asan.log"
    sanitizer_status=${PIPESTATUS[0]}
fi

# Every fuzz target on its seeds for a few seconds, so a crash on a known input fails here.
"$root/scripts/fuzz.sh" "${PELLUCOR_FUZZ_SECONDS:-5}" 2>&1 | tee "$logs/fuzz.log"
fuzz_status=${PIPESTATUS[0]}

# One closing line over both suites.
linux_total=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\2/p' "$logs/ctest.log")
linux_failed=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1/p' "$logs/ctest.log")
wine_passed=$(awk '/^\[  PASSED  \] [0-9]+ / { n += $4 } END { print n + 0 }' "$logs/wine.log")
wine_failed=$(awk '/^\[  FAILED  \] [0-9]+ tests?, listed below/ { n += $4 }
                   /^\[  FAILED  \] cli:/ { n += 1 } END { print n + 0 }' "$logs/wine.log")
asan_total=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\2/p' "$logs/asan.log" 2>/dev/null)
asan_failed=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1/p' "$logs/asan.log" 2>/dev/null)
fuzz_passed=$(sed -n 's/^fuzz: \([0-9]*\) passed, \([0-9]*\) failed$/\1/p' "$logs/fuzz.log")
fuzz_failed=$(sed -n 's/^fuzz: \([0-9]*\) passed, \([0-9]*\) failed$/\2/p' "$logs/fuzz.log")
passed=$(( ${linux_total:-0} - ${linux_failed:-0} + ${wine_passed:-0} + ${asan_total:-0} - ${asan_failed:-0} + ${fuzz_passed:-0} ))
failed=$(( ${linux_failed:-0} + ${wine_failed:-0} + ${asan_failed:-0} + ${fuzz_failed:-0} ))
if [ "$linux_status" -ne 0 ] || [ "$wine_status" -ne 0 ] || [ "$sanitizer_status" -ne 0 ] ||
   [ "$fuzz_status" -ne 0 ]; then
    [ "$failed" -gt 0 ] || failed=1
fi
echo "tests: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
