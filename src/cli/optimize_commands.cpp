// `optimize`: the optimization run from a terminal, with the risk guard's backup on request.
#include "cli/cli_context.h"
#include "core/tweaks/optimize_run.h"
#include "core/tweaks/risk_guard.h"
#include "core/tweaks/shell_refresh.h"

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

json cmd_optimize(Context& ctx, const std::vector<std::string>& args) {
    OptionMap flags;
    std::optional<std::int64_t> priority;
    bool guard = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--guard") {
            guard = true;
        } else if (arg == "--win32-priority") {
            if (i + 1 == args.size())
                throw UsageError("--win32-priority 需要一个整数值");
            priority = parse_integer(args[++i]);
            if (!priority)
                throw UsageError("--win32-priority 需要一个整数值: " + args[i]);
        } else if (arg.starts_with("--") && arg.find('_') == std::string::npos &&
                   is_runner_flag(flag_name(arg))) {
            flags[flag_name(arg)] = true;
        } else {
            throw UsageError("未知的优化选项: " + arg);
        }
    }
    const auto progress = [&ctx](bool ok, const std::string& message) {
        ctx.err << (ok ? "✓ " : "✗ ") << message << std::endl;
    };
    OptimizeResult result;
    if (guard && !selected_high_risk(flags).empty()) {
        for (const ActionResult& line : prepare_high_risk_backup(ctx.machine(), progress))
            (line.ok ? result.messages : result.errors).push_back(line.message);
    }
    ExplorerRestarter restarter(ctx.machine());
    TweakContext tweak{ctx.machine(), restarter, ctx.hosts_block};
    OptimizeContext run{tweak, ctx.settings.power_plan};
    const OptimizeResult ran = run_optimizations(run, flags, priority, progress);
    result.messages.insert(result.messages.end(), ran.messages.begin(), ran.messages.end());
    result.errors.insert(result.errors.end(), ran.errors.begin(), ran.errors.end());
    return {{"ok", result.ok()}, {"messages", result.messages}, {"errors", result.errors}};
}

}  // namespace

std::vector<CommandRow> optimize_commands() {
    return {
        {"optimize", 0, kAnyCount, cmd_optimize,
         "  optimize 选项... [--win32-priority 值] [--guard]\n"
         "                                  按固定顺序运行所选优化（--power-high、"
         "--foreground-cpu、--check-startup 等）；--guard 先为高危项创建还原点并备份注册表"},
    };
}

}  // namespace pellucor::cli
