// `optimize`: the optimization run from a terminal, with the risk guard's backup on request;
// `check`: whether the machine already holds a selection, for management tools.
#include <set>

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
    const platform::HostFile read = platform::read_host_file(platform::path_from_utf8(file));
    if (!read.exists)
        throw UsageError("无法读取选择文件: " + file +
                         (read.error.empty() ? "" : " " + read.error));
    return read.bytes;
}

void write_selection_file(const std::string& file, const journal::Selection& selection) {
    const std::string failed = platform::write_private_file(
        platform::path_from_utf8(file), journal::selection_to_json(selection).dump(2) + "\n");
    if (!failed.empty())
        throw UsageError("无法写入选择文件: " + file + " " + failed);
}

// What optimize and check were asked for: the selection, and optimize's own options.
struct OptimizeRequest {
    journal::Selection selection;
    bool guard = false;
    bool preview = false;
    bool all_users = false;
    std::optional<std::string> save_to;
};

OptimizeRequest parse_optimize_request(const std::vector<std::string>& args) {
    OptimizeRequest request;
    journal::Selection& selection = request.selection;
    const auto take_value = [&](std::size_t& i, const char* option) -> const std::string& {
        if (i + 1 == args.size())
            throw UsageError(std::string(option) + " 需要一个值");
        return args[++i];
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--guard") {
            request.guard = true;
        } else if (arg == "--preview") {
            request.preview = true;
        } else if (arg == "--all-users") {
            request.all_users = true;
        } else if (arg == "--save-selection") {
            request.save_to = take_value(i, "--save-selection");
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
            const std::string& value = take_value(i, "--win32-priority");
            selection.win32_priority = parse_integer(value);
            if (!selection.win32_priority && written_as_integer(value))
                throw UsageError(kDwordRangeText);
            if (!selection.win32_priority)
                throw UsageError("--win32-priority 需要一个整数值: " + args[i]);
        } else if (arg.starts_with("--") && arg.find('_') == std::string::npos &&
                   is_runner_flag(flag_name(arg))) {
            selection.flags.push_back(flag_name(arg));
        } else {
            throw UsageError("未知的优化选项: " + arg);
        }
    }
    return request;
}

json cmd_optimize(Context& ctx, const std::vector<std::string>& args) {
    const OptimizeRequest request = parse_optimize_request(args);
    ctx.all_users = request.all_users;
    if (request.save_to)
        write_selection_file(*request.save_to, request.selection);
    const auto body = selection_work(ctx, request.selection, request.guard, request.preview);
    if (request.preview)
        return previewed(ctx, body);
    return journaled(ctx, "optimize", journal::selection_to_json(request.selection), body, true);
}

// How many items the selection names, each once.
std::size_t selected_count(const journal::Selection& selection) {
    const std::set<std::string> flags(selection.flags.begin(), selection.flags.end());
    const std::set<std::string> latency(selection.latency.begin(), selection.latency.end());
    return flags.size() + latency.size() + selection.settings.size();
}

// The verdict's one line, as management tools show it.
std::string compliance_headline(std::size_t selected, std::size_t differing, std::size_t failing) {
    if (differing == 0 && failing == 0)
        return "符合：所选的 " + std::to_string(selected) + " 项优化均已生效";
    std::string line = "不符合：";
    if (differing > 0)
        line += std::to_string(differing) + " 项与所选设置不同";
    if (differing > 0 && failing > 0)
        line += "，";
    if (failing > 0)
        line += std::to_string(failing) + " 项无法应用";
    return line;
}

// Whether the machine already holds the selection: the selection is applied to a preview, and
// every change it plans is a target that differs (a step whose effect cannot be read back plans
// a change every time, so it always counts); a step the machine would refuse counts as failing.
json cmd_check(Context& ctx, const std::vector<std::string>& args) {
    OptimizeRequest request;
    try {
        request = parse_optimize_request(args);
        if (request.guard || request.preview || request.save_to)
            throw UsageError("check 不接受 --guard、--preview 或 --save-selection");
        if (selected_count(request.selection) == 0)
            throw UsageError("check 需要 --selection 文件");
    } catch (const UsageError& e) {
        throw UsageError(e.what(), std::string("无法核对：") + e.what());
    }
    ctx.all_users = request.all_users;
    ctx.machine();  // a machine that cannot be opened is the launch's error, exit 2
    json ran;
    try {
        ran = previewed(ctx, selection_work(ctx, request.selection, false));
    } catch (const std::exception& e) {
        ran = failure_json(e.what());
    }
    // No verdict where the check could not run (--all-users without the rights to load the
    // users' hives), or where it would judge per-user values by SYSTEM's own hive: still the
    // line a management tool shows.
    const std::string cannot = ran.contains("error") ? ran["error"].get<std::string>()
                                                     : ran.value("warning", std::string());
    if (!cannot.empty()) {
        json failed = failure_json(cannot);
        failed[kHeadlineKey] = "无法核对：" + cannot;
        return failed;
    }
    const json& differences = ran.at("preview").at("changes");
    json errors = ran.at("errors");
    // A profile whose hive could not be read or written is not known to hold the selection.
    for (const json& profile : ran.value("profiles", json::array())) {
        if (!profile["ok"].get<bool>())
            errors.push_back(profile["profile"].get<std::string>() + "：" +
                             profile["message"].get<std::string>());
    }
    const bool compliant = differences.empty() && errors.empty();
    json verdict = {{"ok", compliant},
                    {kHeadlineKey, compliance_headline(selected_count(request.selection),
                                                       differences.size(), errors.size())},
                    {"compliant", compliant},
                    {"selected", selected_count(request.selection)},
                    {"differences", differences},
                    {"errors", errors}};
    if (ran.contains("profiles"))
        verdict["profiles"] = ran["profiles"];
    return verdict;
}

}  // namespace

std::function<json(Platform&)> selection_work(Context& ctx, const journal::Selection& selection,
                                              bool guard, bool preview) {
    OptionMap flags;
    for (const std::string& flag : selection.flags)
        flags[flag] = true;
    return [&ctx, selection, guard, preview, flags](Platform& machine) -> json {
        const auto progress = [&ctx](bool ok, const std::string& message) {
            if (!ctx.quiet)
                ctx.err << (ok ? "✓ " : "✗ ") << message << std::endl;
        };
        OptimizeResult result;
        if (guard && !selected_high_risk(flags).empty()) {
            const auto backup = preview ? preview_high_risk_backup(machine, progress)
                                        : prepare_high_risk_backup(machine, progress);
            for (const ActionResult& line : backup)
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
        {"check", 0, kAnyCount, cmd_check,
         "  check --selection 文件 [--all-users]\n"
         "                                  "
         "核对本机是否已符合所选优化（不做任何修改）：第一行为结论，"
         "符合时退出码 0，不符合时 1 并列出不同之处；--all-users 也核对每个用户配置"},
    };
}

}  // namespace pellucor::cli
