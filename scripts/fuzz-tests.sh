#!/usr/bin/env bash
# The fuzzing stage of the test command: every libFuzzer target runs for a few seconds on its
# seeds (fuzz/corpus/<target>/), so a reader that crashes on a known input fails the run. Each
# target counts as one test. Longer runs: scripts/fuzz.sh [SECONDS].
#   scripts/fuzz-tests.sh [SECONDS]   (default 3)
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The sanitizer stage has built the targets in its tree; without that tree they get their own.
if [ -f "$root/build-asan/CMakeCache.txt" ] &&
    grep -q '^PELLUCOR_FUZZ:BOOL=ON' "$root/build-asan/CMakeCache.txt"; then
    export PELLUCOR_FUZZ_BUILD="$root/build-asan"
fi
exec "$root/scripts/fuzz.sh" "${1:-3}"
