#!/usr/bin/env bash
# The Ansible stage of the test command: the collection in deploy/ansible drives the Linux
# pellucor-cli on sandbox machines through ansible-core against localhost (connection: local).
# It needs only the CLI the sanitizer stage built (build-asan/; PELLUCOR_CLI names another).
# Each case prints "[       OK ] ansible: NAME" or "[  FAILED  ] ansible: NAME", and the last
# line is "ansible: N passed, N failed", which test.sh counts.
#   scripts/ansible-tests.sh
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cli="${PELLUCOR_CLI:-$root/build-asan/src/cli/pellucor-cli}"
passed=0
failed=0

if [ ! -x "$cli" ] || ! command -v ansible-playbook >/dev/null; then
    echo "[  FAILED  ] ansible: setup (pellucor-cli at $cli and ansible-playbook are needed)"
    echo "ansible: 0 passed, 1 failed"
    exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# A folder name with a space and a quote: every path reaches the CLI as one argument.
scratch="$work/a room's PCs"
mkdir -p "$scratch"
forks=5
source "$root/scripts/ansible-env.sh"
printf 'localhost ansible_connection=local\n' >"$work/inventory"
# The sanitizer build reports leaks and errors the same way as in its own stage.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"

selection="$scratch/telemetry selection.json"
cat >"$selection" <<'JSON'
{"format": "pellucor-selection", "version": 1,
 "optimize": {"flags": ["disable_telemetry", "ux_disable_visual"]},
 "latency": ["mmcss_resp"], "settings": {"show_file_extensions": true}}
JSON
bad="$scratch/bad.json"
echo '{"flags": ["disable_telemetry"]}' >"$bad"

# A fresh sandbox machine for each case.
machine=""
new_machine() {
    machine="$scratch/machine $1"
    "$cli" --sandbox "$machine" --profile default journal list >/dev/null || return 1
}

# The machine's files and their bytes, as one hash: the simulator's own log of the commands it
# ran (queries included) and its lock file are left out, as they describe the simulator.
machine_hash() {
    python3 - "$machine" <<'PY'
import hashlib, json, os, sys
root = sys.argv[1]
digest = hashlib.sha256()
for folder, _, files in sorted(os.walk(root)):
    for name in sorted(files):
        path = os.path.join(folder, name)
        if name == "machine.lock" or os.path.islink(path):
            continue
        with open(path, "rb") as f:
            data = f.read()
        if name == "machine.json" and folder == root:
            state = json.loads(data)
            state.pop("journal", None)
            data = json.dumps(state, sort_keys=True).encode()
        digest.update(os.path.relpath(path, root).encode() + b"\0" + data + b"\0")
print(digest.hexdigest())
PY
}

# Runs the example playbook on this case's machine: play ARGS... ; its output in $out.
out=""
play() {
    out="$(ansible-playbook -i "$work/inventory" "$root/deploy/ansible/examples/apply.yml" \
        -e "@$work/vars.json" "$@" 2>&1)"
}
playbook_vars() {  # SELECTION: the example playbook's variables, written as JSON
    python3 -c 'import json, sys; print(json.dumps({"selection": sys.argv[1], "pellucor_cli": sys.argv[2], "pellucor_sandbox": sys.argv[3]}))' \
        "$1" "$cli" "$machine" >"$work/vars.json"
}
recap() {  # FIELD: the number PLAY RECAP gives localhost for it (changed, failed, ...)
    sed -n "s/^localhost *:.* $1=\([0-9]*\).*/\1/p" <<<"$out" | tail -n 1
}
check_task() {  # ARGS...: the action with state=checked, ad hoc; its output in $out
    out="$(ansible localhost -i "$work/inventory" -m pellucor.windows_tuning.pellucor_selection \
        -a "$(python3 -c 'import json, sys; print(json.dumps({"selection": sys.argv[1], "cli": sys.argv[2], "sandbox": sys.argv[3], "state": "checked"}))' \
            "$selection" "$cli" "$machine")" "$@" 2>&1)"
}

result() {  # NAME STATUS
    if [ "$2" -eq 0 ]; then
        echo "[       OK ] ansible: $1"
        passed=$((passed + 1))
    else
        echo "$out" | tail -n 30
        echo "[  FAILED  ] ansible: $1"
        failed=$((failed + 1))
    fi
}

case_first_run_changes_second_does_not() {
    new_machine first-second && playbook_vars "$selection" || return 1
    play && [ "$(recap changed)" = 1 ] && [ "$(recap failed)" = 0 ] || return 1
    play && [ "$(recap changed)" = 0 ] && [ "$(recap failed)" = 0 ]
}

case_check_mode_changes_nothing() {
    new_machine check-mode && playbook_vars "$selection" || return 1
    local before
    before="$(machine_hash)"
    play --check && [ "$(recap changed)" = 1 ] && [ "$(recap failed)" = 0 ] || return 1
    [ "$(machine_hash)" = "$before" ]
}

case_diff_lists_the_planned_changes() {
    new_machine diff && playbook_vars "$selection" || return 1
    play --check --diff || return 1
    grep -q '^+.*AllowTelemetry: REG_DWORD 0' <<<"$out" &&
        grep -q '^-.*AllowTelemetry: 不存在' <<<"$out" &&
        grep -q '^+.*HideFileExt: REG_DWORD 0' <<<"$out"
}

case_bad_selection_fails_with_the_reason() {
    new_machine bad && playbook_vars "$bad" || return 1
    local before
    before="$(machine_hash)"
    ! play && [ "$(recap failed)" = 1 ] && grep -q '不是 Pellucor 的选择文件' <<<"$out" &&
        [ "$(machine_hash)" = "$before" ]
}

case_checked_reports_compliance_and_changes_nothing() {
    new_machine checked && playbook_vars "$selection" || return 1
    local before
    before="$(machine_hash)"
    check_task && grep -q '"compliant": false' <<<"$out" && grep -q '"changed": false' <<<"$out" &&
        grep -q '不符合：' <<<"$out" && [ "$(machine_hash)" = "$before" ] || return 1
    play && check_task && grep -q '"compliant": true' <<<"$out" && grep -q '符合：所选的 4 项优化均已生效' <<<"$out"
}

# The words the plugin hands the target: a stand-in CLI records them, one a line.
case_options_reach_the_cli_as_single_words() {
    new_machine words || return 1
    # Were the name split by a shell, the part after ";" would run in the working folder.
    local fake="$scratch/fake cli; touch owned"
    cat >"$fake" <<FAKE
#!/bin/sh
for word in "\$@"; do printf '%s\n' "\$word"; done >"$work/words"
echo '{"ok": true, "messages": [], "errors": [], "changed": 0, "journal_run": null}'
FAKE
    chmod +x "$fake"
    out="$(cd "$work" && ansible localhost -i "$work/inventory" \
        -m pellucor.windows_tuning.pellucor_selection \
        -a "$(python3 -c 'import json, sys; print(json.dumps({"selection": sys.argv[1], "cli": sys.argv[2], "sandbox": sys.argv[3], "all_users": True}))' \
            "$selection" "$fake" "$machine")" 2>&1)" || return 1
    [ "$(sed -n 1,2p "$work/words")" = "--sandbox
$machine" ] && [ "$(sed -n 3,4p "$work/words")" = "optimize
--selection" ] && [ "$(sed -n 6p "$work/words")" = "--all-users" ] &&
        [ "$(wc -l <"$work/words")" = 6 ] && [ ! -e "$work/owned" ]
}

# The playbooks, the role's main tasks and the action's documentation; the role's Windows steps
# need ansible.windows, which Debian does not ship, so they are read as YAML only (a list of
# named tasks).
case_playbooks_and_role_pass_the_syntax_check() {
    local playbook
    out="$(ansible-doc pellucor.windows_tuning.pellucor_selection 2>&1)" || return 1
    for playbook in apply install; do
        out="$(ansible-playbook -i "$work/inventory" --syntax-check \
            "$root/deploy/ansible/examples/$playbook.yml" 2>&1)" || return 1
    done
    out="$(python3 -c 'import sys, yaml
tasks = yaml.safe_load(open(sys.argv[1]))
assert isinstance(tasks, list) and all("name" in task for task in tasks), "not a task list"' \
        "$root/deploy/ansible/roles/install/tasks/windows.yml" 2>&1)"
}

for name in playbooks_and_role_pass_the_syntax_check first_run_changes_second_does_not check_mode_changes_nothing \
    diff_lists_the_planned_changes bad_selection_fails_with_the_reason \
    checked_reports_compliance_and_changes_nothing options_reach_the_cli_as_single_words; do
    out=""
    "case_$name"
    result "$name" $?
done

echo "ansible: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
