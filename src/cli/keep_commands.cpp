// `keep`: "保持优化", the scheduled task that puts a kept selection back after Windows Update,
// at logon and weekly.

#include "cli/cli_context.h"
#include "core/journal/keep_task.h"
#include "core/text.h"
#include "platform/digest.h"
#include "platform/install_folder.h"

namespace pellucor::cli {

namespace {

journal::KeepTaskAction keep_action(const Context& ctx, const std::filesystem::path& selection) {
    const platform::CliCommand cli = platform::same_machine_cli(ctx.options, ctx.settings_file);
    return journal::keep_task_action(cli.program, cli.options,
                                     std::filesystem::absolute(selection).string());
}

json keep_json(Context& ctx, const journal::KeepOutcome& outcome) {
    json out = action_json(outcome.result);
    out["journal_run"] = outcome.run_id ? json(*outcome.run_id) : json(nullptr);
    out["task"] = journal::kKeepTaskPath;
    if (!outcome.note.empty())
        ctx.err << outcome.note << '\n';
    return out;
}

// Why the task may not run here, or nothing: the program it starts, the settings file and the
// kept selection must be where only administrators can change them.
std::string untrusted_setup(const Context& ctx, const std::filesystem::path& kept) {
    return platform::untrusted_keep_setup(
        platform::path_from_utf8(
            platform::same_machine_cli(ctx.options, ctx.settings_file).program),
        ctx.settings_file, kept);
}

json keep_on(Context& ctx, const std::string& selection_file) {
    const journal::Selection selection = read_selection(selection_file);
    const std::filesystem::path kept = platform::kept_selection_file(ctx.settings_file);
    json out =
        keep_json(ctx, journal::keep_on(ctx.machine(), journal::selection_to_json(selection),
                                        keep_action(ctx, kept), platform::host_file_access(kept),
                                        [&] { return untrusted_setup(ctx, kept); }));
    out["selection_file"] = kept.string();
    return out;
}

json keep_off(Context& ctx) {
    return keep_json(ctx, journal::keep_off(ctx.machine()));
}

json keep_status(Context& ctx) {
    const auto registered = journal::keep_task_registered(ctx.machine());
    if (!registered)
        return failure_json("无法读取计划任务: " + registered.error().text);
    const std::filesystem::path kept = platform::kept_selection_file(ctx.settings_file);
    const platform::HostFile file = platform::read_host_file(kept);
    return {{"ok", true},
            {"on", *registered},
            {"task", journal::kKeepTaskPath},
            {"selection_file", file.exists ? json(kept.string()) : json(nullptr)}};
}

json cmd_keep(Context& ctx, const std::vector<std::string>& args) {
    const std::string& verb = args[0];
    if (verb == "on" && args.size() == 3 && args[1] == "--selection")
        return keep_on(ctx, args[2]);
    if (verb == "off" && args.size() == 1)
        return keep_off(ctx);
    if (verb == "status" && args.size() == 1)
        return keep_status(ctx);
    throw UsageError("keep 需要 on --selection 文件、off 或 status");
}

}  // namespace

std::optional<json> refused_keep_run(Context& ctx, const std::string& selection_file,
                                     const std::string& pin) {
    const std::string refused = "保持优化未运行，未做任何更改：";
    if (const std::string untrusted = untrusted_setup(ctx, selection_file); !untrusted.empty())
        return failure_json(refused + untrusted);
    const platform::HostFile file = platform::read_host_file(selection_file);
    if (!file.exists || !file.error.empty())
        return failure_json(refused + "无法读取要保持的选择 " + selection_file);
    if (platform::sha256_hex(file.bytes) != text::lower_ascii(pin))
        return failure_json(refused + "要保持的选择 " + selection_file +
                            " 在开启保持优化后被改动过（SHA-256 不符）；如确需保持新的选择，"
                            "请重新开启保持优化");
    return std::nullopt;
}

std::vector<CommandRow> keep_commands() {
    return {
        {"keep", 1, 3, cmd_keep,
         "  keep on --selection 文件|off|status\n"
         "                                  保持优化：登记计划任务，在登录时、Windows "
         "更新安装后和每周重新应用所选优化；off 删除该任务"},
    };
}

}  // namespace pellucor::cli
