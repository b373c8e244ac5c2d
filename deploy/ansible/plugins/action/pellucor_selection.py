# Applies or checks a Pellucor selection file on the target through pellucor-cli: the file is
# copied to the target's temporary folder, the CLI runs there through the connection (WinRM or
# SSH to Windows, or a Linux host's shell against a sandbox machine), and its JSON answer becomes
# the task's result.
from __future__ import absolute_import, division, print_function

__metaclass__ = type

import datetime
import json
import os
import shlex

from ansible.errors import AnsibleActionFail, AnsibleError
from ansible.module_utils.common.text.converters import to_text
from ansible.plugins.action import ActionBase

ARGUMENT_SPEC = {
    "selection": {"type": "path", "required": True},
    "cli": {"type": "str", "default": "pellucor-cli"},
    "sandbox": {"type": "str"},
    "all_users": {"type": "bool", "default": False},
    "state": {"type": "str", "default": "applied", "choices": ["applied", "checked"]},
}

# Exit codes of pellucor-cli: its "ok" (or the check's verdict), or a usage error.
EXIT_USAGE = 2


def parse_cli_answer(stdout):
    """The CLI's answer: an optional verdict line, then one JSON object. None when the output
    is not that (the program is missing, or something else answered)."""
    text = stdout.strip()
    headline = None
    if text and not text.startswith("{"):
        headline, _, text = text.partition("\n")
    try:
        answer = json.loads(text)
    except ValueError:
        return None
    if not isinstance(answer, dict):
        return None
    if headline is not None:
        answer.setdefault("headline", headline.strip())
    return answer


def diff_of(changes):
    """Ansible's diff of planned changes: each target with its current and its planned state."""
    before, after = [], []
    for change in changes:
        title = change.get("title") or change.get("target", "")
        before.append("%s: %s" % (title, change.get("current", "（无法读取）")))
        after.append("%s: %s" % (title, change.get("planned", "（将执行，无法撤销）")))
    return {
        "before_header": "当前状态",
        "after_header": "所选设置",
        "before": "\n".join(before) + ("\n" if before else ""),
        "after": "\n".join(after) + ("\n" if after else ""),
    }


def powershell_quote(word):
    """A PowerShell single-quoted string: nothing inside it is interpreted."""
    for quote in ("'", "\u2018", "\u2019", "\u201a", "\u201b"):
        word = word.replace(quote, quote * 2)
    return "'" + word + "'"


class ActionModule(ActionBase):
    TRANSFERS_FILES = True
    _VALID_ARGS = frozenset(ARGUMENT_SPEC)
    _supports_check_mode = True
    _supports_async = False

    def run(self, tmp=None, task_vars=None):
        result = super(ActionModule, self).run(tmp, task_vars or {})
        del tmp
        _, args = self.validate_argument_spec(argument_spec=ARGUMENT_SPEC)
        local_selection = self._local_selection(args["selection"])
        started = datetime.datetime.now()
        try:
            remote_selection = self._copy_selection(local_selection)
            if args["state"] == "checked":
                result.update(self._check(args, remote_selection))
            else:
                result.update(self._apply(args, remote_selection))
        finally:
            self._remove_tmp_path(self._connection._shell.tmpdir)
        # The times as the command module gives them: the copy and the CLI's runs on the target.
        ended = datetime.datetime.now()
        result.update(start=str(started), end=str(ended), delta=str(ended - started))
        return result

    # ---- the two states ---------------------------------------------------------------

    def _apply(self, args, remote_selection):
        """`optimize --selection`: a preview in check mode or for --diff, then the real run."""
        selection = ["--selection", remote_selection] + self._all_users(args)
        outcome = {}
        if self._task.check_mode or self._task.diff:
            planned = self._cli(args, ["optimize"] + selection + ["--preview"])
            changes = planned.get("preview", {}).get("changes", [])
            if self._task.diff:
                outcome["diff"] = diff_of(changes)
            if self._task.check_mode:
                outcome.update(self._verdict(planned, len(changes), "将变更 %d 项"))
                outcome["planned"] = [change.get("title", "") for change in changes]
                return outcome
        applied = self._cli(args, ["optimize"] + selection)
        outcome.update(self._verdict(applied, applied.get("changed", 0), "已变更 %d 项"))
        outcome["journal_run"] = applied.get("journal_run")
        outcome["changes"] = applied.get("changed", 0)
        return outcome

    def _check(self, args, remote_selection):
        """`check --selection`: never changes anything, fails only when the check cannot run."""
        checked = self._cli(
            args, ["check", "--selection", remote_selection] + self._all_users(args), verdict=True
        )
        outcome = {
            "changed": False,
            "compliant": bool(checked["compliant"]),
            "differences": checked.get("differences", []),
            "errors": checked.get("errors", []),
            "msg": checked.get("headline", ""),
        }
        if self._task.diff:
            outcome["diff"] = diff_of(outcome["differences"])
        return outcome

    @staticmethod
    def _verdict(answer, changes, counted):
        """`changed` from the number of changes, `failed` from the CLI's "ok"; the message is the
        failed steps' words, or how many changes there were."""
        errors = answer.get("errors", [])
        ok = bool(answer.get("ok"))
        if not ok:
            summary = "；".join(errors) or answer.get("error", "")
        elif changes:
            summary = counted % changes
        else:
            summary = "无需变更：所选设置均已生效"
        return {
            "changed": changes > 0,
            "failed": not ok,
            "messages": answer.get("messages", []),
            "errors": errors,
            "msg": summary,
        }

    @staticmethod
    def _all_users(args):
        return ["--all-users"] if args["all_users"] else []

    # ---- the target ------------------------------------------------------------------

    def _local_selection(self, selection):
        """The selection file on the controller: as given (from the working folder), else looked
        up as Ansible looks up files (the role's or playbook's files/ folder)."""
        if os.path.isfile(selection):
            return os.path.abspath(selection)
        try:
            return self._find_needle("files", selection)
        except AnsibleError:
            raise AnsibleActionFail("找不到选择文件: %s" % selection) from None

    def _copy_selection(self, local_selection):
        shell = self._connection._shell
        folder = shell.tmpdir or self._make_tmp_path()
        remote = shell.join_path(folder, "selection.json")
        self._transfer_file(local_selection, remote)
        self._fixup_perms2((folder, remote), execute=False)
        return remote

    def _cli(self, args, command, verdict=False):
        """Runs pellucor-cli on the target and returns its JSON answer; a usage error, or output
        that is no answer, fails the task with the CLI's own words. With `verdict`, exit 1 is a
        verdict (the check's "not compliant") and fails only without one."""
        argv = [args["cli"]]
        if args.get("sandbox"):
            argv += ["--sandbox", args["sandbox"]]
        argv += command
        ran = self._low_level_execute_command(self._command_line(argv), sudoable=True)
        stdout = to_text(ran.get("stdout", ""), errors="surrogate_or_replace")
        stderr = to_text(ran.get("stderr", ""), errors="surrogate_or_replace")
        answer = parse_cli_answer(stdout)
        if answer is None:
            raise AnsibleActionFail(
                "pellucor-cli 没有给出结果（退出码 %s）: %s" % (ran.get("rc"), (stderr or stdout).strip())
            )
        if ran.get("rc") == EXIT_USAGE or "error" in answer:
            raise AnsibleActionFail(answer.get("error") or answer.get("headline") or stderr.strip())
        if verdict and "compliant" not in answer:
            raise AnsibleActionFail(answer.get("headline") or stderr.strip())
        return answer

    def _command_line(self, argv):
        """The argument list as the target's shell runs it, every word quoted: a path or option
        value can never become a second command."""
        if getattr(self._connection._shell, "_IS_WINDOWS", False):
            words = " ".join(powershell_quote(word) for word in argv)
            return (
                "[Console]::OutputEncoding = New-Object System.Text.UTF8Encoding $false\n"
                "& %s\n"
                "exit $LASTEXITCODE" % words
            )
        return " ".join(shlex.quote(word) for word in argv)
