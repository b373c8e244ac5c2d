#!/usr/bin/env bash
# Does the comparison tell a busy machine from a quiet one, and two quiet runs apart from
# nothing? Two quiet sessions of the latency probe, then one while every core spins at the
# highest priority the shell may give (niceness -20 as root), on a sandbox of its own; prints
# the verdict on each lateness figure for quiet vs quiet and quiet vs busy.
#   bench/measure_busy_compare.sh [path of pellucor-cli]   (PELLUCOR_MEASURE_SECONDS, default 5)
set -euo pipefail
cli="${1:-build/src/cli/pellucor-cli}"
seconds="${PELLUCOR_MEASURE_SECONDS:-5}"
dir="$(mktemp -d)"
spinners=()
stop_spinners() { [ ${#spinners[@]} -eq 0 ] || kill "${spinners[@]}" 2>/dev/null || true; spinners=(); }
trap 'stop_spinners; rm -rf "$dir"' EXIT

probe() {
    "$cli" --sandbox "$dir/machine" measure run --seconds "$seconds" --label "$1" |
        python3 -c 'import json, sys; print(json.load(sys.stdin)["id"])'
}

verdicts() {
    "$cli" --sandbox "$dir/machine" measure compare "$1" "$2" | python3 -c '
import json, sys
def shown(value):
    return "-" if value is None else "%.1f" % value
for line in json.load(sys.stdin)["figures"]:
    print("  %-10s %10s -> %10s %-3s %s  %s" % (line["label"], shown(line["before"]),
          shown(line["after"]), line["unit"], line["verdict"] or "无判定", line["reason"]))'
}

quiet_one="$(probe 安静一)"
quiet_two="$(probe 安静二)"
for _ in $(seq "$(nproc)"); do
    nice -n -20 sh -c 'while :; do :; done' &
    spinners+=($!)
done
busy="$(probe 繁忙)"
stop_spinners

echo "quiet vs quiet ($seconds s each):"
verdicts "$quiet_one" "$quiet_two"
echo "quiet vs busy (every core spinning at niceness -20):"
verdicts "$quiet_one" "$busy"
