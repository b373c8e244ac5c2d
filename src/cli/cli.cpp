#include "cli/cli.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/features_api.h"
#include "core/gpu_driver_detect.h"
#include "core/optimize.h"
#include "core/registry_query.h"
#include "core/shell_refresh.h"
#include "core/system.h"
#include "core/system_info.h"
#include "core/tweak_catalogue.h"
#include "core/win32_priority.h"
#include "platform/launch.h"
#include "platform/reg_value_json.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/sandbox/sandbox_platform.h"
#endif

namespace pellucor::cli {

using json = nlohmann::ordered_json;
using platform::Platform;

namespace {

constexpr const char* kUsage =
    "用法: pellucor-cli [--sandbox 文件夹] [--profile 名称|文件] [--standard-user] "
    "[--settings 文件] 命令 ...\n"
    "命令:\n"
    "  exec 程序 [参数...]             隐藏运行一个控制台程序\n"
    "  reg-write 路径 名称 值 [--sz]   写入注册表值（整数写为 DWORD，--sz 写为文本）\n"
    "  reg-delete 路径 名称            删除注册表值\n"
    "  reg-query 路径 [名称]           读取注册表项的值\n"
    "  explorer-restart                重启资源管理器\n"
    "  tweak 名称                      按函数名运行一项优化\n"
    "  win32-priority read|apply 值|restore\n"
    "                                  读取、写入或恢复 Win32PrioritySeparation\n"
    "  call 操作 [--名称 值 ...]        运行一个功能桥操作（值能解析为 JSON 时按 JSON）\n"
    "  info                            系统信息总览（文本）\n"
    "  report                          系统摘要、快照、磁盘与进程报告（文本）\n"
    "  gpus                            显卡列表与主显卡\n"
    "  sandbox journal                 沙盒的变更记录\n"
    "  sandbox reset                   按配置重新生成沙盒\n";

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

#ifdef _WIN32
std::filesystem::path program_folder() {
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    return std::filesystem::path(program).parent_path();
}
#endif

// The installation settings file: --settings FILE, else pellucor.ini beside the program on
// Windows and in the user's config folder elsewhere.
std::filesystem::path default_settings_file() {
#ifdef _WIN32
    return program_folder() / "pellucor.ini";
#else
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    const std::filesystem::path folder = config != nullptr && *config != '\0'
                                             ? std::filesystem::path(config)
                                             : std::filesystem::path(home ? home : ".") / ".config";
    return folder / "Pellucor" / "pellucor.ini";
#endif
}

// A missing file reads as empty settings; a damaged one is a usage error.
core::IniDocument load_settings_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    std::string error;
    core::IniDocument document = core::IniDocument::parse(text, &error);
    if (!error.empty())
        throw UsageError("设置文件 " + file.string() + " 已损坏：" + error);
    return document;
}

struct Context {
    platform::LaunchOptions options;
    std::ostream& err;
    std::unique_ptr<Platform> platform;
    BridgeSettings settings;
    HostsBlockSettings hosts_block;

    Platform& machine() {
        if (!platform) {
            std::vector<std::string> warnings;
            platform = platform::open_platform(options, warnings);
            for (const std::string& warning : warnings)
                err << warning << '\n';
        }
        return *platform;
    }
};

json action_json(const ActionResult& result) {
    return {{"ok", result.ok}, {"message", result.message}};
}

json failure_json(const std::string& error) {
    return {{"ok", false}, {"error", error}};
}

// An integer as the user typed it: decimal with an optional sign, or 0x hexadecimal. Numbers
// beyond 64 bits keep their sign and are written as out of range.
std::optional<std::int64_t> parse_integer(const std::string& text) {
    std::string_view digits = text;
    const bool negative = digits.starts_with('-');
    if (negative || digits.starts_with('+'))
        digits.remove_prefix(1);
    int base = 10;
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        digits.remove_prefix(2);
        base = 16;
    }
    if (digits.empty())
        return std::nullopt;
    std::uint64_t magnitude = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    if (end != digits.data() + digits.size()) {
        if (error != std::errc::result_out_of_range)
            return std::nullopt;
        magnitude = std::numeric_limits<std::uint64_t>::max();
    }
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!negative)
        return static_cast<std::int64_t>(std::min(magnitude, kMax));
    if (magnitude > kMax)
        return std::numeric_limits<std::int64_t>::min();
    return -static_cast<std::int64_t>(magnitude);
}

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
        if (auto number = parse_integer(args[2]))
            entry.value = *number;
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
    ExplorerRestarter restarter(ctx.machine());
    TweakContext tweak_ctx{ctx.machine(), restarter, ctx.hosts_block};
    const TweakOutcome outcome = operation->run(tweak_ctx);
    if (const auto* count = std::get_if<int>(&outcome))
        return {{"ok", true}, {"count", *count}};
    if (const auto* text = std::get_if<std::string>(&outcome))
        return {{"ok", true}, {"message", *text}};
    return action_json(std::get<ActionResult>(outcome));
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

struct CommandRow {
    const char* name;
    std::size_t min_args;
    std::size_t max_args;
    std::function<json(Context&, const std::vector<std::string>&)> run;
};

const std::array<CommandRow, 12> kCommands{{
    {"report", 0, 0, cmd_report},
    {"gpus", 0, 0, cmd_gpus},
    {"call", 1, std::numeric_limits<std::size_t>::max(), cmd_call},
    {"info", 0, 0, cmd_info},
    {"exec", 1, std::numeric_limits<std::size_t>::max(), cmd_exec},
    {"reg-write", 3, 4, cmd_reg_write},
    {"reg-delete", 2, 2, cmd_reg_delete},
    {"reg-query", 1, 2, cmd_reg_query},
    {"explorer-restart", 0, 0, cmd_explorer_restart},
    {"tweak", 1, 1, cmd_tweak},
    {"win32-priority", 1, 2, cmd_win32_priority},
    {"sandbox", 1, 1, cmd_sandbox},
}};

int print(std::ostream& out, const json& result) {
    out << result.dump(2, ' ', false, json::error_handler_t::replace) << '\n';
    return result.value("ok", false) ? kExitOk : kExitFailed;
}

int usage_error(std::ostream& out, std::ostream& err, const std::string& message) {
    err << message << '\n' << kUsage;
    out << failure_json(message).dump(2, ' ', false, json::error_handler_t::replace) << '\n';
    return kExitUsage;
}

// Takes --settings FILE from among the global options before the command, which may come in
// any order; given twice, the last one counts.
std::optional<std::filesystem::path> take_settings_option(std::vector<std::string>& args) {
    std::optional<std::filesystem::path> file;
    std::size_t at = 0;
    while (at < args.size() && args[at].starts_with("--")) {
        if (args[at] == "--settings") {
            if (at + 1 >= args.size())
                throw platform::LaunchError("选项 --settings 需要一个值");
            file = args[at + 1];
            args.erase(args.begin() + static_cast<long>(at),
                       args.begin() + static_cast<long>(at) + 2);
            continue;
        }
        const bool takes_value = args[at] == "--sandbox" || args[at] == "--profile";
        at += takes_value ? 2 : 1;
    }
    return file;
}

}  // namespace

int run_cli(std::vector<std::string> args, std::ostream& out, std::ostream& err) {
    try {
        const std::filesystem::path settings_file =
            take_settings_option(args).value_or(default_settings_file());
        Context ctx{platform::take_launch_options(args, true), err, nullptr, {}, {}};
        const core::IniDocument settings = load_settings_file(settings_file);
        ctx.settings = bridge_settings(settings);
#ifdef _WIN32
        // The installation's own power-plan file, when one is shipped in its assets folder.
        const std::u8string asset = (program_folder() / "assets" / "optimizerDuck.pow").u8string();
        ctx.settings.power_plan.asset_file = std::string(asset.begin(), asset.end());
#endif
        ctx.hosts_block = HostsBlockSettings::from(settings);
        if (args.empty())
            return usage_error(out, err, "缺少命令");
        const std::string name = args.front();
        args.erase(args.begin());
        const auto row = std::find_if(kCommands.begin(), kCommands.end(),
                                      [&](const CommandRow& r) { return name == r.name; });
        if (row == kCommands.end())
            return usage_error(out, err, "未知命令: " + name);
        if (args.size() < row->min_args || args.size() > row->max_args) {
            return usage_error(out, err, name + " 的参数个数不对");
        }
        return print(out, row->run(ctx, args));
    } catch (const platform::LaunchError& e) {
        return usage_error(out, err, e.what());
    } catch (const UsageError& e) {
        return usage_error(out, err, e.what());
    } catch (const std::exception& e) {
        return print(out, failure_json(e.what()));
    }
}

}  // namespace pellucor::cli
