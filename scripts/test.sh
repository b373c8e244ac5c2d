#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the engine, platform, CLI
# and GUI suites on Linux (the GUI offscreen), then the Windows backend's suite under Wine, the
# Linux suites again under the sanitizers, every fuzz target on its seeds, and last the Windows
# release built and checked under Wine (PELLUCOR_WINDOWS_RELEASE=0 leaves that stage out).
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
jobs="${PELLUCOR_JOBS:-2}"
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT

"$root/scripts/install-deps.sh" || exit 1

source "$root/scripts/ccache-env.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug || exit 1
cmake --build "$build" -- -j"$jobs" || exit 1

ctest --test-dir "$build" --output-on-failure -j"$jobs" 2>&1 | tee "$logs/ctest.log"
linux_status=${PIPESTATUS[0]}

"$root/scripts/wine-tests.sh" 2>&1 | tee "$logs/wine.log"
wine_status=${PIPESTATUS[0]}

# --- Sanitizer stage: the Linux suites again under ASan/LSan/UBSan (scripts/sanitize-tests.sh).
"$root/scripts/sanitize-tests.sh" 2>&1 | tee "$logs/asan.log"
asan_status=${PIPESTATUS[0]}
asan_total=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\2/p' "$logs/asan.log")
asan_failed=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1/p' "$logs/asan.log")
asan_passed=$(( ${asan_total:-0} - ${asan_failed:-0} ))
[ "$asan_status" -eq 0 ] || [ "${asan_failed:-0}" -gt 0 ] || asan_failed=1
# --- End of the sanitizer stage.

# --- Fuzzing stage: every fuzz target for a few seconds on its seeds (scripts/fuzz-tests.sh).
"$root/scripts/fuzz-tests.sh" 2>&1 | tee "$logs/fuzz.log"
fuzz_status=${PIPESTATUS[0]}
fuzz_passed=$(sed -n 's/^fuzz: \([0-9]*\) passed, \([0-9]*\) failed$/\1/p' "$logs/fuzz.log")
fuzz_failed=$(sed -n 's/^fuzz: \([0-9]*\) passed, \([0-9]*\) failed$/\2/p' "$logs/fuzz.log")
[ "$fuzz_status" -eq 0 ] || [ "${fuzz_failed:-0}" -gt 0 ] || fuzz_failed=1
# --- End of the fuzzing stage.

# --- Windows release stage: Qt for Windows (cached), the zip and the installer, checked under
# Wine (scripts/windows-release-tests.sh). The first run on a machine builds Qt for Windows.
release_passed=0
release_failed=0
if [ "${PELLUCOR_WINDOWS_RELEASE:-1}" != 0 ]; then
    "$root/scripts/windows-release-tests.sh" 2>&1 | tee "$logs/release.log"
    release_status=${PIPESTATUS[0]}
    release_passed=$(awk '/^\[  PASSED  \] [0-9]+ release checks/ { n += $4 } END { print n + 0 }' "$logs/release.log")
    release_failed=$(grep -c '^\[  FAILED  \] release:' "$logs/release.log")
    [ "$release_status" -eq 0 ] || [ "$release_failed" -gt 0 ] || release_failed=1
fi
# --- End of the Windows release stage.

# One closing line over every stage.
linux_total=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\2/p' "$logs/ctest.log")
linux_failed=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1/p' "$logs/ctest.log")
wine_passed=$(awk '/^\[  PASSED  \] [0-9]+ / { n += $4 } END { print n + 0 }' "$logs/wine.log")
wine_failed=$(awk '/^\[  FAILED  \] [0-9]+ tests?, listed below/ { n += $4 }
                   /^\[  FAILED  \] cli:/ { n += 1 } END { print n + 0 }' "$logs/wine.log")
passed=$(( ${linux_total:-0} - ${linux_failed:-0} + ${wine_passed:-0} ))
failed=$(( ${linux_failed:-0} + ${wine_failed:-0} ))
passed=$(( passed + asan_passed + ${fuzz_passed:-0} + release_passed ))
failed=$(( failed + ${asan_failed:-0} + ${fuzz_failed:-0} + release_failed ))
if [ "$linux_status" -ne 0 ] || [ "$wine_status" -ne 0 ]; then
    [ "$failed" -gt 0 ] || failed=1
fi
# Every failure by name, just above the closing line, so a long log's tail says what broke.
ctest_failures() {  # LOG STAGE: the tests ctest listed as failed, each as "STAGE: N - name"
    sed -n '/The following tests FAILED:/,/^Errors while running CTest/p' "$1" |
        grep -E '^[[:space:]]+[0-9]+ - ' | sed "s/^[[:space:]]*/$2: /"
}
{
    ctest_failures "$logs/ctest.log" linux
    ctest_failures "$logs/asan.log" sanitizers
    grep -hE '^\[  FAILED  \] ' "$logs/wine.log" "$logs/fuzz.log" "$logs/release.log" 2>/dev/null |
        grep -vE 'listed below|[0-9]+ tests?,' | sed -e 's/^\[  FAILED  \] /failed: /' -e 's/ ([0-9]* ms)$//'
} | sort -u | sed -e "s/^/  /" -e "1i failed tests:"
echo "tests: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
