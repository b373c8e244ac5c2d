// `optimize`: the optimization run from a terminal, with the risk guard's backup on request.
#include "cli/cli_context.h"
#include "core/journal/selection.h"
#include "core/tweaks/optimize_run.h"
#include "core/tweaks/risk_guard.h"
#include "core/tweaks/shell_refresh.h"
#include "platform/install_folder.h"

namespace pellucor::cli {

namespace {

// "--foreground-cpu" -> "foreground_cpu".
std::string flag_name(const std::string& option) {
    std::string name = option.substr(2);
    for (char& c : name) {
        if (c == '-')
            c = '_';
    }
    return name;
}

// The selection file's text, read from this machine's own disk.
std::string read_selection_file(const std::string& file) {
    const platform::HostFile read = platform::read_host_file(file);
    if (!read.exists)
        throw UsageError("无法读取选择文件: " + file +
                         (read.error.empty() ? "" : " " + read.error));
    return read.bytes;
}

void write_selection_file(const std::string& file, const journal::Selection& selection) {
    const std::string failed =
        platform::write_private_file(file, journal::selection_to_json(selection).dump(2) + "\n");
    if (!failed.empty())
        throw UsageError("无法写入选择文件: " + file + " " + failed);
}

json cmd_optimize(Context& ctx, const std::vector<std::string>& args) {
    journal::Selection selection;
    bool guard = false;
    bool preview = false;
    std::optional<std::string> save_to;
    const auto take_value = [&](std::size_t& i, const char* option) -> const std::string& {
        if (i + 1 == args.size())
            throw UsageError(std::string(option) + " 需要一个值");
        return args[++i];
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--guard") {
            guard = true;
        } else if (arg == "--preview") {
            preview = true;
        } else if (arg == "--all-users") {
            ctx.all_users = true;
        } else if (arg == "--save-selection") {
            save_to = take_value(i, "--save-selection");
        } else if (arg == "--selection") {
            const journal::Selection loaded = read_selection(take_value(i, "--selection"));
            selection.flags.insert(selection.flags.end(), loaded.flags.begin(), loaded.flags.end());
            if (loaded.win32_priority)
                selection.win32_priority = loaded.win32_priority;
            selection.latency.insert(selection.latency.end(), loaded.latency.begin(),
                                     loaded.latency.end());
            for (const auto& [id, on] : loaded.settings)
                selection.settings[id] = on;
        } else if (arg == "--win32-priority") {
            selection.win32_priority = parse_integer(take_value(i, "--win32-priority"));
            if (!selection.win32_priority)
                throw UsageError("--win32-priority 需要一个整数值: " + args[i]);
        } else if (arg.starts_with("--") && arg.find('_') == std::string::npos &&
                   is_runner_flag(flag_name(arg))) {
            selection.flags.push_back(flag_name(arg));
        } else {
            throw UsageError("未知的优化选项: " + arg);
        }
    }
    if (save_to)
        write_selection_file(*save_to, selection);
    const auto body = selection_work(ctx, selection, guard);
    if (preview)
        return previewed(ctx, body);
    return journaled(ctx, "optimize", journal::selection_to_json(selection), body, true);
}

}  // namespace

std::function<json(Platform&)> selection_work(Context& ctx, const journal::Selection& selection,
                                              bool guard) {
    OptionMap flags;
    for (const std::string& flag : selection.flags)
        flags[flag] = true;
    return [&ctx, selection, guard, flags](Platform& machine) -> json {
        const auto progress = [&ctx](bool ok, const std::string& message) {
            if (!ctx.quiet)
                ctx.err << (ok ? "✓ " : "✗ ") << message << std::endl;
        };
        OptimizeResult result;
        if (guard && !selected_high_risk(flags).empty()) {
            for (const ActionResult& line : prepare_high_risk_backup(machine, progress))
                (line.ok ? result.messages : result.errors).push_back(line.message);
        }
        ExplorerRestarter restarter(machine);
        TweakContext tweak{machine, restarter, ctx.hosts_block};
        OptimizeContext run{tweak, ctx.settings.power_plan};
        const OptimizeResult ran = journal::apply_selection(run, selection, progress);
        result.messages.insert(result.messages.end(), ran.messages.begin(), ran.messages.end());
        result.errors.insert(result.errors.end(), ran.errors.begin(), ran.errors.end());
        return {{"ok", result.ok()}, {"messages", result.messages}, {"errors", result.errors}};
    };
}

journal::Selection read_selection(const std::string& file) {
    std::string problem;
    const auto loaded = journal::selection_from_text(read_selection_file(file), problem);
    if (!loaded)
        throw UsageError(problem + ": " + file);
    return *loaded;
}

std::vector<CommandRow> optimize_commands() {
    return {
        {"optimize", 0, kAnyCount, cmd_optimize,
         "  optimize 选项... [--win32-priority 值] [--guard] [--preview] [--selection 文件] "
         "[--save-selection 文件] [--all-users]\n"
         "                                  按固定顺序运行所选优化（--power-high、"
         "--foreground-cpu、--check-startup 等）；--guard 先为高危项创建还原点并备份注册表；"
         "--preview 只列出将要进行的变更；--selection 读入、--save-selection 保存所选项；"
         "--all-users 把按用户的设置写入每个用户配置（含默认配置）；每次运行记入变更记录"},
    };
}

}  // namespace pellucor::cli
