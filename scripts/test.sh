#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the engine, platform, CLI
# and GUI suites on Linux (the GUI offscreen), then the Windows backend's suite under Wine, then
# the Windows release (scripts/windows-release-tests.sh).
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

# The Windows release: Qt for Windows (cached), the zip and the installer, checked under Wine.
"$root/scripts/windows-release-tests.sh" 2>&1 | tee "$logs/release.log"
release_status=${PIPESTATUS[0]}
release_passed=$(awk '/^\[  PASSED  \] [0-9]+ release checks/ { n += $4 } END { print n + 0 }' "$logs/release.log")
release_failed=$(grep -c '^\[  FAILED  \] release:' "$logs/release.log")
[ "$release_status" -eq 0 ] || [ "$release_failed" -gt 0 ] || release_failed=1

# One closing line over both suites.
linux_total=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\2/p' "$logs/ctest.log")
linux_failed=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1/p' "$logs/ctest.log")
wine_passed=$(awk '/^\[  PASSED  \] [0-9]+ / { n += $4 } END { print n + 0 }' "$logs/wine.log")
wine_failed=$(awk '/^\[  FAILED  \] [0-9]+ tests?, listed below/ { n += $4 }
                   /^\[  FAILED  \] cli:/ { n += 1 } END { print n + 0 }' "$logs/wine.log")
passed=$(( ${linux_total:-0} - ${linux_failed:-0} + ${wine_passed:-0} + release_passed ))
failed=$(( ${linux_failed:-0} + ${wine_failed:-0} + release_failed ))
if [ "$linux_status" -ne 0 ] || [ "$wine_status" -ne 0 ]; then
    [ "$failed" -gt 0 ] || failed=1
fi
echo "tests: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
