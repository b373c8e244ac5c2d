// The diagnostics commands: the Windows tool shortcuts and the event log query, each printing
// what the feature bridge answers.
#include "cli/cli_context.h"

namespace pellucor::cli {

namespace {

// The table row lets one or two arguments through, so args[0] exists; the exact count is checked
// per verb, and "list x" or a lone "open" falls to the usage error.
json cmd_shortcuts(Context& ctx, const std::vector<std::string>& args) {
    if (args[0] == "list" && args.size() == 1)
        return call(ctx.machine(), "api_shortcuts_list", json::object(), ensure_paths,
                    ctx.settings);
    if (args[0] == "open" && args.size() == 2) {
        return call(ctx.machine(), "api_shortcut_open", {{"shortcut_id", args[1]}}, ensure_paths,
                    ctx.settings);
    }
    throw UsageError("shortcuts 需要 list 或 open 编号");
}

json cmd_logs(Context& ctx, const std::vector<std::string>& args) {
    json named = json::object();
    // Arguments are read as name and value pairs. A repeated option overwrites the earlier one:
    // --max 5 --max 10 asks for 10.
    for (std::size_t i = 0; i < args.size(); i += 2) {
        if (i + 1 >= args.size())
            throw UsageError(args[i] + " 缺少值");
        if (args[i] == "--log") {
            named["log_name"] = args[i + 1];
        } else if (args[i] == "--max") {
            const auto count = parse_integer(args[i + 1]);
            // "99999999999999999999" is written as an integer but exceeds 64 bits, so it is
            // reported as out of range; "12a" gets the message below.
            if (!count && written_as_integer(args[i + 1]))
                throw UsageError("--max 的数值超出范围");
            if (!count)
                throw UsageError("--max 需要一个整数");
            named["max_events"] = *count;
        } else {
            throw UsageError("未知参数: " + args[i]);
        }
    }
    // The machine is first opened here, after all arguments have passed. Options not given are
    // absent from `named`.
    return call(ctx.machine(), "api_system_logs", named, ensure_paths, ctx.settings);
}

}  // namespace

std::vector<CommandRow> diagnostics_commands() {
    return {
        {"shortcuts", 1, 2, cmd_shortcuts,
         "  shortcuts list | open 编号      Windows 工具快捷入口：列出或打开一项"},
        {"logs", 0, 4, cmd_logs,
         "  logs [--log 日志] [--max 条数]  最近 72 小时的关键/错误、警告级系统事件"},
    };
}

}  // namespace pellucor::cli
