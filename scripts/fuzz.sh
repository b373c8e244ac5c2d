#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) into build-fuzz/ and runs each one for
# SECONDS (default 60) from its seeds in fuzz/corpus/<target>/. New inputs go to a scratch
# folder, never into the repository. Exits non-zero when any target finds a crash; the crashing
# input is kept in <tree>/crashes/<target>/ (build-fuzz/, or the tree PELLUCOR_FUZZ_BUILD names).
#   scripts/fuzz.sh [SECONDS]
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
jobs="${PELLUCOR_JOBS:-2}"

"$root/scripts/install-deps.sh" || exit 1
source "$root/scripts/ccache-env.sh"
# PELLUCOR_FUZZ_BUILD names a tree already configured with the targets (the sanitizer stage's);
# it is brought up to date as it is, never reconfigured.
if [ -n "${PELLUCOR_FUZZ_BUILD:-}" ]; then
    build="$PELLUCOR_FUZZ_BUILD"
else
    build="$root/build-fuzz"
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLUCOR_FUZZ=ON -DPELLUCOR_BUILD_TESTS=OFF \
        -DPELLUCOR_BUILD_GUI=OFF -DPELLUCOR_WARNINGS_AS_ERRORS=OFF >/dev/null || exit 1
fi
cmake --build "$build" -- -j"$jobs" || exit 1

passed=0
failed=0
for target in "$build"/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name="$(basename "$target")"
    scratch="$(mktemp -d)"
    crashes="$build/crashes/$name"
    mkdir -p "$crashes"
    seeds="$root/fuzz/corpus/${name#fuzz_}"
    [ -d "$seeds" ] || seeds=""
    if (cd "$crashes" && "$target" -max_total_time="$seconds" \
            -timeout=10 -rss_limit_mb=4096 -print_final_stats=0 "$scratch" $seeds \
            >"$build/$name.log" 2>&1); then
        echo "[       OK ] fuzz: $name (${seconds} s)"
        passed=$((passed + 1))
    else
        echo "[  FAILED  ] fuzz: $name (see $build/$name.log; input in $crashes)"
        tail -n 30 "$build/$name.log"
        failed=$((failed + 1))
    fi
    rm -rf "$scratch"
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
