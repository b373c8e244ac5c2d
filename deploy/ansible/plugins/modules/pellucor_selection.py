# The documentation of the pellucor_selection action; the work is done by the action plugin of
# the same name (plugins/action/pellucor_selection.py), which runs pellucor-cli on the target.
from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: pellucor_selection
short_description: Apply or check a Pellucor selection file on a PC
description:
  - Copies a selection file (made with C(pellucor-cli optimize --save-selection) or the
    "保存选择…" button) to the target and runs C(pellucor-cli) there through the connection
    (WinRM or SSH to Windows, or a Linux host's shell against a sandbox machine).
  - With I(state=applied) the selection is applied in one journaled run; C(changed) says whether
    that run journaled any change, so a second run of the same selection reports no change.
  - With I(state=checked) only C(pellucor-cli check) runs; the task never changes anything and
    fails only when the check cannot run; C(compliant) says whether the PC holds the selection.
  - Check mode runs C(optimize --preview) and changes nothing; C(--diff) shows each planned change
    with its current and planned state.
options:
  selection:
    description: Path of the selection file on the controller (looked up in C(files/) too).
    type: path
    required: true
  cli:
    description: Path of pellucor-cli on the target, e.g. C(C:\Program Files\Pellucor\pellucor-cli.exe).
    type: str
    default: pellucor-cli
  sandbox:
    description: On a Linux target, the sandbox machine's folder, passed as C(--sandbox).
    type: str
  all_users:
    description: Apply or check per-user settings in every user profile (C(--all-users)).
    type: bool
    default: false
  state:
    description: C(applied) applies the selection, C(checked) only reports whether it holds.
    type: str
    choices: [applied, checked]
    default: applied
author: Pellucor
"""

EXAMPLES = r"""
- name: Apply the lab's tweaks
  pellucor.windows_tuning.pellucor_selection:
    selection: files/lab.json
    cli: C:\Program Files\Pellucor\pellucor-cli.exe

- name: Report which PCs no longer hold them
  pellucor.windows_tuning.pellucor_selection:
    selection: files/lab.json
    cli: C:\Program Files\Pellucor\pellucor-cli.exe
    state: checked
"""

RETURN = r"""
changes:
  description: The number of changes the run journaled (state=applied, not in check mode).
  type: int
  returned: when applied
journal_run:
  description: The change journal's id of the run, for C(pellucor-cli undo); null when nothing changed.
  type: str
  returned: when applied
planned:
  description: The changes the run would make (check mode).
  type: list
  returned: in check mode
compliant:
  description: Whether the PC holds the selection (state=checked).
  type: bool
  returned: when checked
differences:
  description: Each target that differs from the selection, with its current and planned state.
  type: list
  returned: when checked
messages:
  description: The run's lines that succeeded.
  type: list
errors:
  description: The run's lines that failed.
  type: list
delta:
  description: The time the task took on the target (the copy and the CLI's runs), as the command module gives it.
  type: str
start:
  description: When the task started.
  type: str
end:
  description: When the task ended.
  type: str
"""

if __name__ == "__main__":
    raise SystemExit("pellucor_selection runs as an action plugin on the controller")
