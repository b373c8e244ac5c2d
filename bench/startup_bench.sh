#!/usr/bin/env bash
# The start-up benchmark: the real program (a Release tree) against a bare Qt Widgets window, both
# started on a virtual display of their own. Not a test; run by hand:
#
#   cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release
#   cmake --build build-release --target pellucor startup_bare startup_bench
#   bench/startup_bench.sh [build-release] [runs] [--type-at-once]
#
# Prints the medians (and every run) of: gate shown, Enter to main window shown, VmRSS at the
# gate and in the main window, for first starts and ordinary starts apart, with their ratios
# against the bare window; beside the bare window the same window holding one label of Chinese
# text, the floor of any window that shows Chinese; and the time of the key derivation. The
# password is typed once the program has gone quiet at the gate (a person takes longer than that
# to type it); --type-at-once types it as soon as the gate is shown. Uses Xvfb and xdotool.
set -euo pipefail

tree="${1:-build-release}"
runs="${2:-5}"
shift $(( $# < 2 ? $# : 2 ))
for program in src/app/pellucor bench/startup_bare bench/startup_bench; do
    if [ ! -x "$tree/$program" ]; then
        echo "startup_bench: $tree/$program is missing; build the targets pellucor, startup_bare" \
             "and startup_bench in $tree first" >&2
        exit 2
    fi
done
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "startup_bench: $tool is missing (scripts/install-deps.sh)" >&2; exit 2; }
done

work="$(mktemp -d)"
display_file="$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$display_file" 2>"$work/xvfb.log" &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    sleep 0.1
done
[ -s "$display_file" ] || { echo "startup_bench: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }

# The programs see only the virtual display and a home of their own (no user settings, fonts
# cache kept in it after the warm-up start).
export DISPLAY=":$(cat "$display_file")"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
mkdir -p "$HOME"
"$tree/bench/startup_bench" --pellucor "$tree/src/app/pellucor" --bare "$tree/bench/startup_bare" \
    --work "$work/run" --runs "$runs" "$@"
