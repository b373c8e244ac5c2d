#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the GUI suites on Linux
# (GCC, offscreen), the Windows backend's suite under Wine, the engine, platform and CLI suites
# under the sanitizers (clang), every fuzz target on its seeds, the Ansible collection against
# sandbox machines with the sanitizer tree's CLI, the whole tree built and its suites run as
# Release (GCC, benchmarks included), and last the Windows release built and checked under
# Wine (PELLUCOR_WINDOWS_RELEASE=0 leaves that stage out).
# Every source file is compiled with warnings as errors in at least one of the two debug trees,
# and all of them once more optimised in the Release tree.
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
jobs="${PELLUCOR_JOBS:-2}"
logs="$(mktemp -d)"
qt_pid=""
stop_qt_build() { [ -z "$qt_pid" ] || kill -- -"$qt_pid" 2>/dev/null; }
trap 'stop_qt_build; rm -rf "$logs"' EXIT

"$root/scripts/install-deps.sh" || exit 1

source "$root/scripts/ccache-env.sh"

# Qt for Windows takes longer than all the Linux stages together, and only the release stage
# needs it: it is built (or found in its cache) from the start, at the lowest CPU and disk
# priority, so it takes only what the Linux stages leave idle. Its own process group, so that
# an early exit stops all of it; its log stays in the clone.
qt_log="$root/build-win-gui/qt-build.log"
if [ "${PELLUCOR_WINDOWS_RELEASE:-1}" != 0 ]; then
    mkdir -p "$(dirname "$qt_log")"
    # setsid gives it a scheduling group of its own, in which nice alone would not count against
    # the other stages: the group itself is lowered too.
    # One job more than there are cores: a link or a serial step of Qt's own then leaves no core
    # idle; while the Linux stages run, its jobs only take what they leave anyway.
    PELLUCOR_JOBS=$((jobs + 1)) setsid sh -c 'echo 19 >/proc/self/autogroup 2>/dev/null
                  exec nice -n 19 ionice -c 3 -t "$0" --qt-only' "$root/scripts/build-windows.sh" \
        >"$qt_log" 2>&1 &
    qt_pid=$!
fi

# The GCC tree builds what the GUI suites run (the engine with it) and runs only those. Minimal
# debug information (-g1: functions and line tables, enough for a backtrace) compiles about a
# fifth quicker than full.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 || exit 1
cmake --build "$build" --target pellucor_gui_suites -- -j"$jobs" || exit 1

ctest --test-dir "$build" --output-on-failure -j"$jobs" -L gui 2>&1 | tee "$logs/ctest.log"
linux_status=${PIPESTATUS[0]}

"$root/scripts/wine-tests.sh" 2>&1 | tee "$logs/wine.log"
wine_status=${PIPESTATUS[0]}

# --- Sanitizer stage: the engine, platform and CLI suites under ASan/LSan/UBSan
# (scripts/sanitize-tests.sh).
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

# --- Ansible stage: the collection in deploy/ansible drives the sanitizer tree's pellucor-cli on
# sandbox machines (scripts/ansible-tests.sh).
"$root/scripts/ansible-tests.sh" 2>&1 | tee "$logs/ansible.log"
ansible_status=${PIPESTATUS[0]}
ansible_passed=$(sed -n 's/^ansible: \([0-9]*\) passed, \([0-9]*\) failed$/\1/p' "$logs/ansible.log")
ansible_failed=$(sed -n 's/^ansible: \([0-9]*\) passed, \([0-9]*\) failed$/\2/p' "$logs/ansible.log")
[ "$ansible_status" -eq 0 ] || [ "${ansible_failed:-0}" -gt 0 ] || ansible_failed=1
# --- End of the Ansible stage.

# --- Release tree stage: the whole tree as it ships (GCC, Release, warnings as errors), the
# benchmarks included, so a warning only the optimiser raises (maybe-uninitialized) fails the
# run; its suites run too, for faults that only show when optimised. Here it fills the time the
# Windows release stage would wait for Qt for Windows, which yields the cores to it. The tree is
# also the one the benchmarks run from.
release_tree="$root/build-release"
{
    cmake -S "$root" -B "$release_tree" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DPELLUCOR_WARNINGS_AS_ERRORS=ON -DPELLUCOR_BUILD_TESTS=ON -DPELLUCOR_BUILD_GUI=ON \
        -DPELLUCOR_BUILD_BENCHMARKS=ON >/dev/null &&
        cmake --build "$release_tree" -- -j"$jobs" ||
        echo "[  FAILED  ] release-tree: build"
} 2>&1 | tee "$logs/release-tree.log"
if ! grep -q '^\[  FAILED  \] release-tree: build' "$logs/release-tree.log"; then
    ctest --test-dir "$release_tree" --output-on-failure -j"$jobs" 2>&1 | tee -a "$logs/release-tree.log"
fi
tree_total=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\2/p' "$logs/release-tree.log")
tree_failed=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\1/p' "$logs/release-tree.log")
tree_passed=$(( ${tree_total:-0} - ${tree_failed:-0} ))
[ -n "$tree_total" ] || tree_failed=1
# --- End of the Release tree stage.

# --- Windows release stage: Qt for Windows (built in the background since the start), the zip
# and the installer, checked under Wine (scripts/windows-release-tests.sh).
release_passed=0
release_failed=0
if [ -n "$qt_pid" ]; then
    echo "test.sh: waiting for Qt for Windows (log: $qt_log)"
    wait "$qt_pid"
    qt_status=$?
    qt_pid=""
    if [ "$qt_status" -eq 0 ]; then
        "$root/scripts/windows-release-tests.sh" 2>&1 | tee "$logs/release.log"
        release_status=${PIPESTATUS[0]}
    else
        tail -n 40 "$qt_log"
        echo "[  FAILED  ] release: Qt for Windows (exit $qt_status; log: $qt_log)" |
            tee "$logs/release.log"
        release_status=1
    fi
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
passed=$(( passed + asan_passed + ${fuzz_passed:-0} + ${ansible_passed:-0} + release_passed ))
failed=$(( failed + ${asan_failed:-0} + ${fuzz_failed:-0} + ${ansible_failed:-0} + release_failed ))
passed=$(( passed + tree_passed ))
failed=$(( failed + ${tree_failed:-0} ))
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
    ctest_failures "$logs/release-tree.log" release-tree
    grep -h '^\[  FAILED  \] release-tree: ' "$logs/release-tree.log" | sed 's/^\[  FAILED  \] /failed: /'
    grep -hE '^\[  FAILED  \] ' "$logs/wine.log" "$logs/fuzz.log" "$logs/ansible.log" \
        "$logs/release.log" 2>/dev/null |
        grep -vE 'listed below|[0-9]+ tests?,' | sed -e 's/^\[  FAILED  \] /failed: /' -e 's/ ([0-9]* ms)$//'
} | sort -u | sed -e "s/^/  /" -e "1i failed tests:"
echo "tests: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
