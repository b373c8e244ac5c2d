// The commands that reach the machine's facilities directly: programs, the registry, Explorer,
// single tweaks, the feature bridge, the system reports and the sandbox itself.
#include <algorithm>
#include <limits>

#include "cli/cli_context.h"
#include "core/diagnostics/gpu_driver_detect.h"
#include "core/diagnostics/system.h"
#include "core/diagnostics/system_info.h"
#include "core/tweaks/optimize.h"
#include "core/tweaks/registry_query.h"
#include "core/tweaks/shell_refresh.h"
#include "core/tweaks/tweak_catalogue.h"
#include "core/tweaks/win32_priority.h"
#include "platform/reg_value_json.h"

#ifndef _WIN32
#include "platform/sandbox/sandbox_platform.h"
#endif

namespace pellucor::cli {

namespace {

json cmd_exec(Context& ctx, const std::vector<std::string>& args) {
    return action_json(_run(ctx.machine(), args));
}

json cmd_reg_write(Context& ctx, std::vector<std::string> args) {
    const auto sz_flag = std::find(args.begin(), args.end(), "--sz");
    const bool as_text = sz_flag != args.end();
    if (as_text)
        args.erase(sz_flag);
    if (args.size() != 3)
        throw UsageError("reg-write 需要 路径 名称 值");
    RegEntry entry{args[0], args[1], args[2], std::nullopt};
    if (!as_text) {
        // A number too large for 64 bits is refused like any other beyond the DWORD range,
        // never stored as text or wrapped.
        if (auto number = parse_integer(args[2]))
            entry.value = *number;
        else if (written_as_integer(args[2]))
            return action_json({false, kDwordRangeText});
    }
    return action_json(_write_registry(ctx.machine(), {entry}));
}

json cmd_reg_delete(Context& ctx, const std::vector<std::string>& args) {
    _split_reg_path(args[0]);  // an unsupported root is reported, not silently ignored
    _delete_registry(ctx.machine(), {{args[0], args[1]}});
    return action_json({true, ""});
}

json cmd_reg_query(Context& ctx, const std::vector<std::string>& args) {
    json listed = json::object();
    if (args.size() == 2) {
        auto value = read_registry_value(ctx.machine(), args[0], args[1]);
        if (!value)
            return failure_json(format_win_error(value.error()));
        listed[args[1]] = platform::reg_value_json(*value);
    } else {
        auto values = read_registry_values(ctx.machine(), args[0]);
        if (!values)
            return failure_json(format_win_error(values.error()));
        for (const platform::NamedRegValue& v : *values)
            listed[v.name] = platform::reg_value_json(v.value);
    }
    return {{"ok", true}, {"key", args[0]}, {"values", listed}};
}

json cmd_explorer_restart(Context& ctx, const std::vector<std::string>&) {
    ExplorerRestarter restarter(ctx.machine());
    return action_json(restarter.restart_explorer());
}

json cmd_tweak(Context& ctx, const std::vector<std::string>& args) {
    const TweakOperation* operation = find_tweak(args[0]);
    if (operation == nullptr)
        throw UsageError("未知的优化项: " + args[0]);
    return journaled(ctx, "tweak", json{{"tweak", args[0]}}, [&](Platform& machine) -> json {
        ExplorerRestarter restarter(machine);
        TweakContext tweak_ctx{machine, restarter, ctx.hosts_block};
        const TweakOutcome outcome = operation->run(tweak_ctx);
        if (const auto* count = std::get_if<int>(&outcome))
            return {{"ok", true}, {"count", *count}};
        if (const auto* text = std::get_if<std::string>(&outcome))
            return {{"ok", true}, {"message", *text}};
        return action_json(std::get<ActionResult>(outcome));
    });
}

json cmd_win32_priority(Context& ctx, const std::vector<std::string>& args) {
    const std::string& verb = args[0];
    if (verb == "read" && args.size() == 1) {
        const auto value = read_current_win32_priority(ctx.machine());
        if (!value)
            return failure_json("无法读取（可能需要管理员权限）");
        return {{"ok", true}, {"value", *value}, {"text", format_priority_value(*value)}};
    }
    if (verb == "apply" && args.size() == 2) {
        const auto value = parse_integer(args[1]);
        if (!value && written_as_integer(args[1]))
            throw UsageError(kDwordRangeText);
        if (!value)
            throw UsageError("win32-priority apply 需要一个整数值");
        return action_json(apply_win32_priority_separation(ctx.machine(), *value));
    }
    if (verb == "restore" && args.size() == 1)
        return action_json(restore_win32_priority_default(ctx.machine()));
    throw UsageError("win32-priority 需要 read、apply 值 或 restore");
}

json cmd_sandbox(Context& ctx, const std::vector<std::string>& args) {
#ifdef _WIN32
    (void)ctx;
    (void)args;
    throw UsageError("sandbox 命令只在沙盒版本中可用");
#else
    if (args[0] == "reset") {
        ctx.options.reset_sandbox = true;
        ctx.machine();
        return {{"ok", true}, {"message", "沙盒已重置"}};
    }
    if (args[0] == "journal") {
        auto* sandbox = dynamic_cast<sandbox::SandboxPlatform*>(&ctx.machine());
        return {{"ok", true}, {"journal", sandbox->journal()}};
    }
    throw UsageError("未知的 sandbox 子命令: " + args[0]);
#endif
}

// call OPERATION [--name VALUE ...]: a VALUE that parses as JSON is taken as JSON, otherwise as
// text; the hook is the bridge's own.
json cmd_call(Context& ctx, const std::vector<std::string>& args) {
    json named = json::object();
    for (std::size_t i = 1; i < args.size(); i += 2) {
        if (!args[i].starts_with("--") || args[i].size() == 2 || i + 1 >= args.size())
            throw UsageError("call 的参数应为 --名称 值");
        const json parsed = json::parse(args[i + 1], nullptr, false);
        named[args[i].substr(2)] = parsed.is_discarded() ? json(args[i + 1]) : parsed;
    }
    return call(ctx.machine(), args[0], named, ensure_paths, ctx.settings);
}

json cmd_info(Context& ctx, const std::vector<std::string>&) {
    // A fresh process's first load reading measures from boot.
    return {{"ok", true}, {"report", overview_as_text(ctx.machine())}};
}

json cmd_report(Context& ctx, const std::vector<std::string>&) {
    (void)ctx.machine().processes().list();
    return {{"ok", true}, {"report", build_system_report(ctx.machine())}};
}

json gpu_json(const GpuDevice& g) {
    return {{"name", g.name},
            {"vendor", vendor_value(g.vendor)},
            {"vendor_label", vendor_label(g.vendor)},
            {"driver_version", g.driver_version},
            {"driver_date", g.driver_date},
            {"pnp_device_id", g.pnp_device_id},
            {"device_id", g.device_id},
            {"pci_ven", g.pci_ven},
            {"pci_dev", g.pci_dev},
            {"nvidia_version", g.nvidia_version},
            {"model_hint", g.model_hint}};
}

json cmd_gpus(Context& ctx, const std::vector<std::string>&) {
    const std::vector<GpuDevice> gpus = enumerate_gpus(ctx.machine());
    json listed = json::array();
    for (const GpuDevice& g : gpus)
        listed.push_back(gpu_json(g));
    const auto primary = primary_gpu(ctx.machine(), gpus);
    return {{"ok", true},
            {"gpus", listed},
            {"primary", primary ? gpu_json(*primary) : json(nullptr)},
            {"summary", detected_model_summary(ctx.machine(), gpus)}};
}

}  // namespace

std::vector<CommandRow> system_commands() {
    return {
        {"exec", 1, kAnyCount, cmd_exec,
         "  exec 程序 [参数...]             隐藏运行一个控制台程序"},
        {"reg-write", 3, 4, cmd_reg_write,
         "  reg-write 路径 名称 值 [--sz]   写入注册表值（整数写为 DWORD，--sz 写为文本）"},
        {"reg-delete", 2, 2, cmd_reg_delete, "  reg-delete 路径 名称            删除注册表值"},
        {"reg-query", 1, 2, cmd_reg_query, "  reg-query 路径 [名称]           读取注册表项的值"},
        {"explorer-restart", 0, 0, cmd_explorer_restart,
         "  explorer-restart                重启资源管理器"},
        {"tweak", 1, 1, cmd_tweak, "  tweak 名称                      按函数名运行一项优化"},
        {"win32-priority", 1, 2, cmd_win32_priority,
         "  win32-priority read|apply 值|restore\n"
         "                                  读取、写入或恢复 Win32PrioritySeparation"},
        {"call", 1, kAnyCount, cmd_call,
         "  call 操作 [--名称 值 ...]        运行一个功能桥操作（值能解析为 JSON 时按 JSON）"},
        {"info", 0, 0, cmd_info, "  info                            系统信息总览（文本）"},
        {"report", 0, 0, cmd_report,
         "  report                          系统摘要、快照、磁盘与进程报告（文本）"},
        {"gpus", 0, 0, cmd_gpus, "  gpus                            显卡列表与主显卡"},
        {"sandbox", 1, 1, cmd_sandbox,
         "  sandbox journal                 沙盒的变更记录\n"
         "  sandbox reset                   按配置重新生成沙盒"},
    };
}

}  // namespace pellucor::cli
