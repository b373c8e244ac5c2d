#!/usr/bin/env bash
# Cross-builds the Windows backend and its contract tests with MinGW-w64 into build-win/ and runs
# them under Wine in a private prefix (build-win/wineprefix). Works headless and as root.
# Exits with the test program's exit code (124 if it ran longer than PELLUCOR_WINE_TIMEOUT).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-win"
jobs="${PELLUCOR_JOBS:-2}"
time_limit="${PELLUCOR_WINE_TIMEOUT:-600}"

find_tool() {
    local name
    for name in "$@"; do
        if command -v "$name" >/dev/null 2>&1; then
            command -v "$name"
            return 0
        fi
        if [ -x "/usr/lib/wine/$name" ]; then
            echo "/usr/lib/wine/$name"
            return 0
        fi
    done
    echo "wine-tests: none of $* found; install wine64" >&2
    return 1
}

cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target win32_contract_tests -- -j"$jobs"

wine="$(find_tool wine64 wine)"
wineserver="$(find_tool wineserver)"

export WINEPREFIX="$build/wineprefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko: their install prompts would wait for a user who is not there.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

# The prefix is made once; the tests expect Windows 10 as the reported version.
ready="$WINEPREFIX/.pellucor-ready"
if [ ! -f "$ready" ]; then
    echo "wine-tests: preparing $WINEPREFIX"
    "$wine" wineboot -i >/dev/null 2>&1
    "$wine" winecfg /v win10 >/dev/null 2>&1
    "$wineserver" -w
    touch "$ready"
fi

status=0
(cd "$build/tests/win32" &&
    timeout "$time_limit" "$wine" ./win32_contract_tests.exe --gtest_brief=0 </dev/null) ||
    status=$?
# Let the prefix's server end so nothing outlives this script holding its output open.
"$wineserver" -w
exit "$status"
