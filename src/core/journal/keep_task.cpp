#include "core/journal/keep_task.h"

#include "core/journal/change_journal.h"
#include "core/journal/target_state.h"
#include "platform/commands.h"
#include "platform/digest.h"

namespace pellucor::journal {

namespace {

std::string xml_escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Event 19 of the Windows Update client in the System log: an update was installed.
constexpr const char* kUpdateInstalledQuery =
    "<QueryList><Query Id=\"0\" Path=\"System\"><Select Path=\"System\">"
    "*[System[Provider[@Name='Microsoft-Windows-WindowsUpdateClient'] and EventID=19]]"
    "</Select></Query></QueryList>";

Change keep_task_change() {
    Change change;
    change.kind = TargetKind::task_definition;
    change.target = kKeepTaskPath;
    return change;
}

}  // namespace

std::string keep_task_xml(const KeepTaskAction& action) {
    return std::string(
               "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
               "<Task version=\"1.3\" "
               "xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">\n"
               "  <RegistrationInfo>\n"
               "    <Author>Pellucor</Author>\n"
               "    <Description>保持优化：登录时、Windows 更新安装后和每周重新应用所选的优化"
               "</Description>\n"
               "    <URI>") +
           xml_escaped(kKeepTaskPath) +
           "</URI>\n"
           "  </RegistrationInfo>\n"
           "  <Triggers>\n"
           "    <LogonTrigger>\n"
           "      <Enabled>true</Enabled>\n"
           "      <Delay>PT1M</Delay>\n"
           "    </LogonTrigger>\n"
           "    <EventTrigger>\n"
           "      <Enabled>true</Enabled>\n"
           "      <Subscription>" +
           xml_escaped(kUpdateInstalledQuery) +
           "</Subscription>\n"
           "      <Delay>PT5M</Delay>\n"
           "    </EventTrigger>\n"
           "    <CalendarTrigger>\n"
           "      <StartBoundary>2026-01-05T12:00:00</StartBoundary>\n"
           "      <Enabled>true</Enabled>\n"
           "      <ScheduleByWeek>\n"
           "        <DaysOfWeek>\n"
           "          <Monday />\n"
           "        </DaysOfWeek>\n"
           "        <WeeksInterval>1</WeeksInterval>\n"
           "      </ScheduleByWeek>\n"
           "    </CalendarTrigger>\n"
           "  </Triggers>\n"
           "  <Principals>\n"
           "    <Principal id=\"Author\">\n"
           "      <UserId>S-1-5-18</UserId>\n"
           "      <RunLevel>HighestAvailable</RunLevel>\n"
           "    </Principal>\n"
           "  </Principals>\n"
           "  <Settings>\n"
           "    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>\n"
           "    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>\n"
           "    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>\n"
           "    <StartWhenAvailable>true</StartWhenAvailable>\n"
           "    <ExecutionTimeLimit>PT30M</ExecutionTimeLimit>\n"
           "    <Enabled>true</Enabled>\n"
           "  </Settings>\n"
           "  <Actions Context=\"Author\">\n"
           "    <Exec>\n"
           "      <Command>" +
           xml_escaped(action.program) +
           "</Command>\n"
           "      <Arguments>" +
           xml_escaped(platform::join_command_line(action.arguments)) +
           "</Arguments>\n"
           "    </Exec>\n"
           "  </Actions>\n"
           "</Task>\n";
}

KeepTaskAction keep_task_action(const std::string& program, const std::vector<std::string>& launch,
                                const std::string& selection_file) {
    KeepTaskAction action{program, launch};
    action.arguments.insert(action.arguments.end(),
                            {"drift", "--reapply", "--selection", selection_file, "--all-users"});
    return action;
}

ActionResult register_keep_task(platform::Platform& platform, const KeepTaskAction& action) {
    return register_task(platform, kKeepTaskPath, keep_task_xml(action));
}

ActionResult remove_keep_task(platform::Platform& platform) {
    auto registered = keep_task_registered(platform);
    if (registered && !*registered)
        return {true, "保持优化未开启"};
    return write_state(platform, keep_task_change(), nullptr);
}

platform::Result<bool> keep_task_registered(platform::Platform& platform) {
    auto state = read_state(platform, keep_task_change());
    if (!state)
        return state.error();
    return !state->is_null();
}

KeepOutcome keep_on(platform::Platform& platform, const nlohmann::ordered_json& selection,
                    const KeepTaskAction& action, const platform::HostFileAccess& kept,
                    const std::function<std::string()>& untrusted_setup) {
    if (const std::string untrusted = untrusted_setup(); !untrusted.empty())
        return {{false, "保持优化未开启：" + untrusted}, std::nullopt, {}};
    const std::string bytes = selection.dump(2) + "\n";
    KeepTaskAction pinned = action;
    pinned.arguments.insert(pinned.arguments.end(),
                            {kSelectionPinOption, platform::sha256_hex(bytes)});
    const std::optional<std::string> earlier = kept.read();
    if (const std::string failed = kept.replace(bytes); !failed.empty())
        return {{false, "无法保存要保持的选择：" + failed}, std::nullopt, {}};
    KeepOutcome outcome;
    outcome.run_id = record_run(
        platform, kKeepOrigin, selection,
        [&](platform::Platform& machine) { outcome.result = register_keep_task(machine, pinned); },
        &outcome.note);
    if (!outcome.result.ok)
        (void)kept.replace(earlier);
    return outcome;
}

KeepOutcome keep_off(platform::Platform& platform) {
    KeepOutcome outcome;
    outcome.run_id = record_run(
        platform, kKeepOrigin, nlohmann::ordered_json::object(),
        [&](platform::Platform& machine) { outcome.result = remove_keep_task(machine); },
        &outcome.note);
    return outcome;
}

std::optional<nlohmann::ordered_json> newest_optimize_selection(platform::Platform& platform) {
    for (const RunSummary& summary : list_runs(platform).runs) {
        if (summary.origin != "系统优化" && summary.origin != "optimize")
            continue;
        const std::optional<Run> run = load_run(platform, summary.id);
        if (run && run->selection.is_object() && !run->selection.empty())
            return run->selection;
    }
    return std::nullopt;
}

}  // namespace pellucor::journal
