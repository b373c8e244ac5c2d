#!/usr/bin/env bash
# Ansible at the scale of a room: the example playbook (deploy/ansible/examples/apply.yml)
# applies one selection to HOSTS sandbox machines (inventory generated: localhost aliases,
# connection local, one sandbox folder each) with FORKS forks, runs it again (nothing may
# change), then checks every host (state: checked) and counts the compliant ones. Prints the
# total time of each pass, each host's time in the task (the plugin's "delta"), Ansible's own
# share (the same play with a stand-in CLI that answers at once) and the CLI's alone.
# Run on demand, not part of the test command.
#   bench/ansible/fleet_bench.sh [HOSTS] [FORKS]      (default 50 and 10)
# PELLUCOR_CLI picks the CLI (default: build/src/cli/pellucor-cli, else build-asan's).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
hosts="${1:-50}"
forks="${2:-10}"
cli="${PELLUCOR_CLI:-$root/build/src/cli/pellucor-cli}"
[ -x "$cli" ] || cli="$root/build-asan/src/cli/pellucor-cli"
[ -x "$cli" ] || { echo "fleet_bench: build pellucor-cli first" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$root/scripts/ansible-env.sh"
export ASAN_OPTIONS="detect_leaks=0"

# What an internet café applies: privacy, a lighter desktop, input latency, two settings.
cat >"$work/selection.json" <<'JSON'
{"format": "pellucor-selection", "version": 1,
 "optimize": {"flags": ["disable_telemetry", "disable_error_reporting", "disable_advertising",
                        "disable_activity_history", "disable_cortana", "ux_disable_visual",
                        "ux_disable_start_search", "multimedia_scheduler", "keyboard_latency"]},
 "latency": ["mmcss_resp", "nagle"],
 "settings": {"show_file_extensions": true, "game_mode": true}}
JSON

echo "fleet_bench: seeding $hosts sandbox machines"
{
    echo "room:"
    echo "  hosts:"
    for i in $(seq -w 1 "$hosts"); do
        "$cli" --sandbox "$work/pc$i" --profile default journal list >/dev/null
        echo "    pc$i: {ansible_connection: local, pellucor_sandbox: '$work/pc$i'}"
    done
} >"$work/inventory.yml"

now() { date +%s.%N; }
pass() {  # NAME ARGS...: one ansible run, timed; its output in $work/NAME.log
    local name="$1" start end
    shift
    start="$(now)"
    "$@" >"$work/$name.log" 2>&1 || { tail -n 40 "$work/$name.log"; exit 1; }
    end="$(now)"
    awk -v name="$name" -v s="$start" -v e="$end" -v n="$hosts" -v f="$forks" 'BEGIN {
        printf "%-8s %6.1f s in all, %5.2f s per host (%d hosts, %d forks)\n", name, e - s, (e - s) / n, n, f }'
}
apply() {
    ansible-playbook -i "$work/inventory.yml" "$root/deploy/ansible/examples/apply.yml" \
        -e "selection=$work/selection.json" -e "pellucor_cli=$cli" "$@"
}
recap_total() {  # LOG FIELD: the field summed over the hosts of PLAY RECAP
    sed -n "s/^pc[0-9]* *:.* $2=\([0-9]*\).*/\1/p" "$work/$1.log" | awk '{ n += $1 } END { print n + 0 }'
}

pass apply apply -v
pass again apply -v
# Ansible's own share: a stand-in CLI that answers at once.
cat >"$work/stand-in" <<'SH'
#!/bin/sh
echo '{"ok": true, "messages": [], "errors": [], "changed": 0, "journal_run": null}'
SH
chmod +x "$work/stand-in"
pass ansible ansible-playbook -i "$work/inventory.yml" "$root/deploy/ansible/examples/apply.yml" \
    -e "selection=$work/selection.json" -e "pellucor_cli=$work/stand-in" -v
pass check ansible room -i "$work/inventory.yml" -m pellucor.windows_tuning.pellucor_selection \
    -a "{\"selection\": \"$work/selection.json\", \"cli\": \"$cli\", \"sandbox\": \"{{ pellucor_sandbox }}\", \"state\": \"checked\"}"

echo "apply:   $(recap_total apply changed) of $hosts hosts changed, $(recap_total apply failed) failed"
echo "again:   $(recap_total again changed) of $hosts hosts changed, $(recap_total again failed) failed"
echo "check:   $(grep -c '"compliant": true' "$work/check.log") of $hosts hosts compliant"
deltas() {  # LOG: each host's time in the task (copy and CLI runs), as the plugin reports it
    python3 - "$work/$1.log" <<'PY'
import re, statistics, sys
times = []
for h, m, s in re.findall(r'"delta": "(\d+):(\d+):([\d.]+)"', open(sys.argv[1]).read()):
    times.append(int(h) * 3600 + int(m) * 60 + float(s))
print("each host's task: mean %.2f s, median %.2f s, min %.2f s, max %.2f s (%d hosts)" % (
    statistics.mean(times), statistics.median(times), min(times), max(times), len(times)))
PY
}
echo "apply:   $(deltas apply)"
echo "again:   $(deltas again)"
echo "ansible: $(deltas ansible) with the stand-in CLI"
"$cli" --sandbox "$work/alone" --profile default journal list >/dev/null
echo "pellucor-cli alone, the same run on one machine (wall, user and system time):"
time "$cli" --sandbox "$work/alone" optimize --selection "$work/selection.json" >/dev/null 2>&1
