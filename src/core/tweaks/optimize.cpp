#include "core/tweaks/optimize.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "core/power/power_optimize.h"
#include "core/text.h"

namespace pellucor {

using platform::Platform;
using platform::RegAccess;
using platform::RegValue;

const std::map<std::string, platform::Hive> kHiveMap = {
    {"HKCU", platform::Hive::current_user},
    {"HKEY_CURRENT_USER", platform::Hive::current_user},
    {"HKLM", platform::Hive::local_machine},
    {"HKEY_LOCAL_MACHINE", platform::Hive::local_machine},
};

RegistryError::RegistryError(platform::SysError error)
    : std::runtime_error(format_win_error(error)), error_(std::move(error)) {}

std::string format_win_error(const platform::SysError& error) {
    return "[WinError " + std::to_string(error.code) + "] " + error.text;
}

std::pair<platform::Hive, std::string> _split_reg_path(const std::string& path) {
    const std::size_t cut = path.find('\\');
    const std::string root = path.substr(0, cut);
    const auto hive = kHiveMap.find(root);
    if (hive == kHiveMap.end())
        throw std::invalid_argument("不支持的注册表根键: " + root);
    return {hive->second, cut == std::string::npos ? std::string() : path.substr(cut + 1)};
}

std::variant<std::uint32_t, std::string> _normalize_reg_value(
    const std::variant<std::int64_t, std::string>& value, RegKind kind) {
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    const std::int64_t number = std::get<std::int64_t>(value);
    if (number > static_cast<std::int64_t>(0xFFFFFFFFll))
        throw std::overflow_error(kDwordRangeText);
    if (kind == RegKind::sz)
        return std::to_string(number);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(number) & 0xFFFFFFFFull);
}

namespace {

RegKind kind_of(const RegEntry& entry) {
    if (entry.kind)
        return *entry.kind;
    return std::holds_alternative<std::string>(entry.value) ? RegKind::sz : RegKind::dword;
}

RegValue to_reg_value(const std::variant<std::uint32_t, std::string>& stored, RegKind kind) {
    if (const auto* number = std::get_if<std::uint32_t>(&stored)) {
        return RegValue::dword(*number);
    }
    const std::string& text = std::get<std::string>(stored);
    if (kind == RegKind::sz)
        return RegValue::sz(text);
    // A DWORD given as text: Windows would refuse the conversion the same way.
    throw std::invalid_argument("注册表数值类型不匹配: " + text);
}

template <class T>
T& unwrap(platform::Result<T>& result) {
    if (!result)
        throw RegistryError(result.error());
    return *result;
}

void check(const platform::Status& status) {
    if (!status)
        throw RegistryError(status.error());
}

std::string crlf_to_lf(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out += text[i];
    }
    return out;
}

// The first text that is not empty (judged before trimming), trimmed.
std::string first_present(std::initializer_list<std::string_view> texts) {
    for (std::string_view text : texts) {
        if (!text.empty())
            return text::trimmed(text);
    }
    return {};
}

}  // namespace

void _write_reg_entry(Platform& platform, const RegEntry& entry) {
    const auto [hive, subkey] = _split_reg_path(entry.path);
    const RegKind kind = kind_of(entry);
    const RegValue value = to_reg_value(_normalize_reg_value(entry.value, kind), kind);
    auto key = platform.registry().create_key(hive, subkey, RegAccess::maximum_allowed);
    check(unwrap(key)->set_value(entry.name, value));
}

ActionResult _write_registry(Platform& platform, const std::vector<RegEntry>& entries) {
    for (const RegEntry& entry : entries) {
        // A text given the DWORD kind cannot be stored: a failed result, as Windows would give.
        if (const auto* text = std::get_if<std::string>(&entry.value);
            text != nullptr && kind_of(entry) == RegKind::dword) {
            return {false, "注册表数值类型不匹配: " + *text};
        }
        try {
            _write_reg_entry(platform, entry);
        } catch (const RegistryError& e) {
            if (e.error().code == platform::win_error::access_denied) {
                return {false, kAccessDeniedText};
            }
            return {false, e.what()};
        } catch (const std::overflow_error&) {
            return {false, kDwordRangeText};
        }
    }
    return {true, ""};
}

void _delete_reg_value(Platform& platform, const std::string& path, const std::string& name) {
    const auto [hive, subkey] = _split_reg_path(path);
    auto key = platform.registry().open_key(hive, subkey, RegAccess::set_value);
    check(unwrap(key)->delete_value(name));
}

void _delete_registry(Platform& platform, const std::vector<RegDeleteEntry>& entries) {
    for (const RegDeleteEntry& entry : entries) {
        try {
            _delete_reg_value(platform, entry.path, entry.name);
        } catch (const RegistryError&) {
            // Already gone or not ours to delete: nothing to report.
        }
    }
}

ActionResult _set_service_startup(Platform& platform, const std::string& service,
                                  const std::string& start_type) {
    return _run(platform, {"sc", "config", service, "start=", start_type});
}

ActionResult _disable_service(Platform& platform, const std::string& service) {
    return _set_service_startup(platform, service, "disabled");
}

ActionResult _disable_scheduled_task(Platform& platform, const std::string& task_path) {
    return _run(platform, {"schtasks", "/Change", "/TN", task_path, "/DISABLE"});
}

platform::Result<CommandText> run_command_text(Platform& platform,
                                               const std::vector<std::string>& command,
                                               std::optional<std::chrono::milliseconds> timeout) {
    auto ran = platform.commands().run(command, {timeout});
    if (!ran)
        return ran.error();
    platform::Environment& env = platform.environment();
    return CommandText{ran->exit_code, crlf_to_lf(env.decode_ansi(ran->out)),
                       crlf_to_lf(env.decode_ansi(ran->err))};
}

// The service control tool's words for a service that is not installed.
bool names_missing_service(const std::string& text) {
    return text.find("1060") != std::string::npos ||
           text::contains_ignoring_case(text, "does not exist") ||
           text.find("不存在") != std::string::npos;
}

ActionResult _run(Platform& platform, const std::vector<std::string>& command) {
    auto ran = run_command_text(platform, command);
    if (!ran)
        return {false, format_win_error(ran.error())};
    if (ran->exit_code == 0)
        return {true, first_present({ran->out, ran->err, "完成"})};
    return {false, first_present({ran->err, ran->out, "退出码 " + std::to_string(ran->exit_code)})};
}

ActionResult _apply_registry_tweak(Platform& platform, const RegistryTweak& tweak) {
    const ActionResult written = _write_registry(platform, tweak.entries);
    if (!written.ok)
        return {false, std::string(tweak.failure_prefix) + written.message};
    return {true, std::string(tweak.success)};
}

// ---- core performance and maintenance tweaks ----------------------------------------------

namespace {

const std::string kMultimediaProfile =
    "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile";

const RegistryTweak kMultimediaScheduler{
    {
        {kMultimediaProfile, "NoLazyMode", std::int64_t{1}, {}},
        {kMultimediaProfile, "AlwaysOn", std::int64_t{1}, {}},
        {kMultimediaProfile, "NetworkThrottlingIndex", std::int64_t{-1}, {}},
        {kMultimediaProfile, "SystemResponsiveness", std::int64_t{10}, {}},
        {kMultimediaProfile + "\\Tasks\\Games", "Priority", std::int64_t{2}, {}},
        {kMultimediaProfile + "\\Tasks\\Games", "Scheduling Category", std::string("High"), {}},
        {kMultimediaProfile + "\\Tasks\\Games", "SFIO Priority", std::string("High"), {}},
        {kMultimediaProfile + "\\Tasks\\Games", "GPU Priority", std::int64_t{8}, {}},
    },
    "已优化多媒体类调度服务（MMCSS），提升游戏与低延迟场景响应。",
    "MMCSS 优化失败: ",
};

const RegistryTweak kKeyboardLatency{
    {
        {"HKCU\\Control Panel\\Keyboard", "KeyboardDelay", std::string("0"), {}},
        {"HKCU\\Control Panel\\Keyboard", "KeyboardSpeed", std::string("31"), {}},
    },
    "已优化键盘重复延迟与速度。",
    "键盘优化失败: ",
};

const RegistryTweak kBackgroundApps{
    {
        {"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\BackgroundAccessApplications",
         "GlobalUserDisabled",
         std::int64_t{1},
         {}},
        {"HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Search",
         "BackgroundAppGlobalToggle",
         std::int64_t{0},
         {}},
    },
    "已禁用后台应用全局访问（Moderate）。",
    "禁用后台应用失败: ",
};

const RegistryTweak kAccessibilityHotkeys{
    {
        {"HKCU\\Control Panel\\Accessibility\\StickyKeys", "Flags", std::string("26"), {}},
        {"HKCU\\Control Panel\\Accessibility\\Keyboard Response", "Flags", std::string("2"), {}},
        {"HKCU\\Control Panel\\Accessibility\\ToggleKeys", "Flags", std::string("34"), {}},
    },
    "已禁用辅助功能键盘快捷键（StickyKeys 等，Moderate）。",
    "辅助功能快捷键设置失败: ",
};

struct RunKey {
    platform::Hive hive;
    const char* subkey;
};

constexpr RunKey kRunKeys[] = {
    {platform::Hive::current_user, "Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
    {platform::Hive::local_machine, "Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
    {platform::Hive::local_machine,
     "Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run"},
};

// 16690592 -> "16,690,592".
std::string with_thousands_commas(std::uint64_t number) {
    std::string digits = std::to_string(number);
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

}  // namespace

ActionResult flush_dns(Platform& platform) {
    const ActionResult ran = _run(platform, {"ipconfig", "/flushdns"});
    if (!ran.ok)
        return {false, "DNS 刷新失败: " + ran.message};
    return {true, "DNS 缓存已刷新。"};
}

int count_startup_items(Platform& platform) {
    int count = 0;
    for (const RunKey& run_key : kRunKeys) {
        auto key = platform.registry().open_key(run_key.hive, run_key.subkey, RegAccess::read);
        if (!key)
            continue;
        for (std::uint32_t index = 0; (*key)->enum_value(index); ++index)
            ++count;
    }
    return count;
}

std::string startup_hint(Platform& platform) {
    return "检测到 " + std::to_string(count_startup_items(platform)) +
           " 个开机启动项。请在「任务管理器 → 启动应用」中禁用非必要项，可加快开机速度。";
}

std::string visual_effects_hint() {
    return "建议在「系统属性 → 高级 → "
           "性能设置」中选择「调整为最佳性能」，或保留「平滑屏幕字体边缘」以兼顾观感。";
}

// Menu and hover delays for the combined latency pass; its own words, as no page shows it.
const RegistryTweak kMenuAndHoverDelays{
    {
        {"HKCU\\Control Panel\\Desktop", "MenuShowDelay", std::string("0"), {}},
        {"HKCU\\Control Panel\\Mouse", "MouseHoverTime", std::string("10"), {}},
    },
    "已缩短菜单与悬停延迟。",
    "系统延迟优化失败: ",
};

// Windows' own defaults for everything the latency pass touches.
const RegistryTweak kSystemLatencyDefaults{
    {
        {"HKCU\\Control Panel\\Keyboard", "KeyboardDelay", std::string("1"), {}},
        {"HKCU\\Control Panel\\Keyboard", "KeyboardSpeed", std::string("31"), {}},
        {"HKCU\\Control Panel\\Desktop", "MenuShowDelay", std::string("400"), {}},
        {"HKCU\\Control Panel\\Mouse", "MouseHoverTime", std::string("400"), {}},
        {kMultimediaProfile, "SystemResponsiveness", std::int64_t{20}, {}},
        {kMultimediaProfile, "NetworkThrottlingIndex", std::int64_t{10}, {}},
        {kMultimediaProfile, "NoLazyMode", std::int64_t{0}, {}},
        {kMultimediaProfile, "AlwaysOn", std::int64_t{0}, {}},
    },
    "已恢复系统延迟相关默认设置。",
    "恢复系统延迟默认设置失败: ",
};

ActionResult optimize_multimedia_scheduler(Platform& platform) {
    return _apply_registry_tweak(platform, kMultimediaScheduler);
}

ActionResult optimize_keyboard_latency(Platform& platform) {
    return _apply_registry_tweak(platform, kKeyboardLatency);
}

ActionResult optimize_system_latency(Platform& platform) {
    const ActionResult delays = _apply_registry_tweak(platform, kMenuAndHoverDelays);
    if (!delays.ok)
        return delays;
    const ActionResult mmcss = optimize_multimedia_scheduler(platform);
    const ActionResult keyboard = optimize_keyboard_latency(platform);
    return {mmcss.ok && keyboard.ok, mmcss.message + "；" + keyboard.message};
}

ActionResult restore_system_latency_defaults(Platform& platform) {
    return _apply_registry_tweak(platform, kSystemLatencyDefaults);
}

ActionResult disable_background_apps(Platform& platform) {
    return _apply_registry_tweak(platform, kBackgroundApps);
}

ActionResult disable_accessibility_hotkeys(Platform& platform) {
    return _apply_registry_tweak(platform, kAccessibilityHotkeys);
}

ActionResult optimize_svchost_split(Platform& platform) {
    auto memory = platform.metrics().memory();
    const std::uint64_t ram_kb = memory ? memory->total / 1024 : 0;
    if (ram_kb == 0)
        return {false, "无法读取有效内存大小，已跳过服务主机拆分。"};
    // Past the DWORD range (4 TiB and more) the write fails with the range message.
    const auto stored = static_cast<std::int64_t>(
        std::min<std::uint64_t>(ram_kb, static_cast<std::uint64_t>(INT64_MAX)));
    const ActionResult written = _write_registry(
        platform,
        {{"HKLM\\SYSTEM\\CurrentControlSet\\Control", "SvcHostSplitThresholdInKB", stored, {}}});
    if (!written.ok)
        return {false, "服务主机拆分失败: " + written.message};
    return {true,
            "已启用服务主机拆分，阈值 " + with_thousands_commas(ram_kb) + " KB（Moderate）。"};
}

ActionResult set_high_performance_power(Platform& platform) {
    _run(platform, {"powercfg", "/changename", HIGH_PERFORMANCE_GUID, HIGH_PERFORMANCE_NAME,
                    HIGH_PERFORMANCE_DESCRIPTION});
    const ActionResult activated =
        _run(platform, {"powercfg", "/setactive", HIGH_PERFORMANCE_GUID});
    if (!activated.ok)
        return {false, "电源计划切换失败: " + activated.message};
    return {true, std::string("已切换为「") + HIGH_PERFORMANCE_NAME + "」电源计划。"};
}

}  // namespace pellucor
