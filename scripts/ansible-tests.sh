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
# named tasks, whose PowerShell scripts are found in the role's files/).
case_playbooks_and_role_pass_the_syntax_check() {
    local playbook
    out="$(ansible-doc pellucor.windows_tuning.pellucor_selection 2>&1)" || return 1
    for playbook in apply install; do
        out="$(ansible-playbook -i "$work/inventory" --syntax-check \
            "$root/deploy/ansible/examples/$playbook.yml" 2>&1)" || return 1
    done
    out="$(python3 - "$root/deploy/ansible/roles/install" <<'PY' 2>&1
import os, re, sys, yaml
role = sys.argv[1]
text = open(os.path.join(role, "tasks", "windows.yml"), encoding="utf-8").read()
tasks = yaml.safe_load(text)
assert isinstance(tasks, list) and all("name" in task for task in tasks), "not a task list"
scripts = re.findall(r"lookup\('ansible\.builtin\.file', '([^']+)'\)", text)
assert scripts, "no scripts"
for script in scripts:
    assert os.path.isfile(os.path.join(role, "files", script)), script + " is missing"
PY
)"
}

# PowerShell is not on this machine, so the role's scripts are not run here. They are read by a
# tokenizer for what breaks a script before it starts: every bracket closed in order, outside
# comments and strings, and every string and block comment ended.
case_role_scripts_close_every_bracket_and_string() {
    out="$(python3 - "$root/deploy/ansible/roles/install/files" <<'PY' 2>&1
import os, sys
folder = sys.argv[1]
names = sorted(n for n in os.listdir(folder) if n.endswith(".ps1"))
assert names, "no scripts"
pairs = {")": "(", "}": "{", "]": "["}
for name in names:
    text = open(os.path.join(folder, name), encoding="utf-8").read()
    open_brackets, i = [], 0
    while i < len(text):
        c = text[i]
        if text.startswith("<#", i):
            end = text.find("#>", i + 2)
            assert end >= 0, f"{name}: a block comment is not ended"
            i = end + 2
            continue
        if c == "#":
            end = text.find("\n", i)
            i = len(text) if end < 0 else end + 1
            continue
        if c in "'\"":
            j = i + 1
            while True:
                assert j < len(text), f"{name}: a string from offset {i} is not ended"
                if c == '"' and text[j] == "`":
                    j += 2
                    continue
                if text[j] == c:
                    if text.startswith(c * 2, j):  # a doubled quote stands for itself
                        j += 2
                        continue
                    break
                j += 1
            i = j + 1
            continue
        if c == "`":
            i += 2
            continue
        if c in "({[":
            open_brackets.append((c, text.count("\n", 0, i) + 1))
        elif c in ")}]":
            assert open_brackets and open_brackets[-1][0] == pairs[c], \
                f"{name}: {c} on line {text.count(chr(10), 0, i) + 1} closes nothing open"
            open_brackets.pop()
        i += 1
    assert not open_brackets, f"{name}: {open_brackets[-1][0]} on line {open_brackets[-1][1]} is not closed"
PY
)"
}

# The zip's SHA-256 is taken on the controller (the role's checksum step, run here on its own):
# the hash of the file's bytes, and a zip that is missing or is a folder fails with the reason.
case_role_takes_the_zip_checksum_on_the_controller() {
    local zip="$scratch/Pellucor-9.9.9-win64.zip"
    head -c 100000 /dev/urandom >"$zip"
    cat >"$work/checksum.yml" <<'YML'
- name: The install role's checksum step
  hosts: localhost
  gather_facts: false
  tasks:
    - name: Take the checksum
      ansible.builtin.include_role:
        name: pellucor.windows_tuning.install
        tasks_from: checksum
    - name: Show it
      ansible.builtin.debug:
        msg: "sha256={{ pellucor_zip_sha256 }}"
YML
    checksum_play() {  # ZIP
        python3 -c 'import json, sys; print(json.dumps({"pellucor_zip": sys.argv[1]}))' "$1" >"$work/zip.json"
        out="$(ansible-playbook -i "$work/inventory" "$work/checksum.yml" -e "@$work/zip.json" 2>&1)"
    }
    checksum_play "$zip" && grep -q "sha256=$(sha256sum "$zip" | cut -d' ' -f1)\"" <<<"$out" || return 1
    ! checksum_play "$scratch/missing.zip" && grep -q "找不到发布包 $scratch/missing.zip" <<<"$out" || return 1
    ! checksum_play "$scratch" && grep -q '找不到发布包' <<<"$out"
}

for name in playbooks_and_role_pass_the_syntax_check role_scripts_close_every_bracket_and_string \
    role_takes_the_zip_checksum_on_the_controller first_run_changes_second_does_not check_mode_changes_nothing \
    diff_lists_the_planned_changes bad_selection_fails_with_the_reason \
    checked_reports_compliance_and_changes_nothing options_reach_the_cli_as_single_words; do
    out=""
    "case_$name"
    result "$name" $?
done

echo "ansible: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
