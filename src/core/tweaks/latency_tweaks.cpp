#include "core/tweaks/latency_tweaks.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <map>
#include <optional>

#include "core/journal/change_journal.h"
#include "core/text.h"
#include "core/tweaks/optimize.h"

namespace pellucor {

namespace {

using platform::Hive;
using platform::Platform;
using platform::RegAccess;
using Mechanism = LatencyMechanism;

constexpr std::string_view kSystemProfile =
    "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile";
constexpr std::string_view kGamesTask =
    "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Multimedia\\SystemProfile\\Tasks\\"
    "Games";
constexpr std::string_view kKeyboard = "HKCU\\Control Panel\\Keyboard";
constexpr std::string_view kMouse = "HKCU\\Control Panel\\Mouse";

constexpr std::string_view kInterfacesKey =
    "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces";
constexpr std::string_view kPciKey = "SYSTEM\\CurrentControlSet\\Enum\\PCI";
constexpr std::string_view kMsiPropertiesTail =
    "Device Parameters\\Interrupt Management\\MessageSignaledInterruptProperties";

using V = LatencyValue;
using N = std::int64_t;
using S = std::string_view;

constexpr V kMmcssFullApply[] = {
    {kSystemProfile, "NoLazyMode", N{1}},
    {kSystemProfile, "AlwaysOn", N{1}},
    {kSystemProfile, "SystemResponsiveness", N{10}},
    {kGamesTask, "Priority", N{2}},
    {kGamesTask, "Scheduling Category", S{"High"}},
    {kGamesTask, "SFIO Priority", S{"High"}},
    {kGamesTask, "GPU Priority", N{8}},
};
constexpr V kMmcssFullRestore[] = {
    {kSystemProfile, "SystemResponsiveness", N{20}},
    {kSystemProfile, "NoLazyMode", N{0}},
    {kSystemProfile, "AlwaysOn", N{0}},
    {kGamesTask, "Priority", N{2}},
    {kGamesTask, "Scheduling Category", S{"Medium"}},
    {kGamesTask, "SFIO Priority", OnlyRecorded{}},
    {kGamesTask, "GPU Priority", OnlyRecorded{}},
};
constexpr V kMmcssRespApply[] = {{kSystemProfile, "SystemResponsiveness", N{10}}};
constexpr V kMmcssRespRestore[] = {{kSystemProfile, "SystemResponsiveness", N{20}}};

constexpr std::string_view kGameDvrCapture =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\GameDVR";
constexpr std::string_view kGameConfigStore = "HKCU\\System\\GameConfigStore";
constexpr std::string_view kGameDvrPolicy = "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\GameDVR";
constexpr V kGameDvrApply[] = {
    {kGameDvrCapture, "AppCaptureEnabled", N{0}},
    {kGameConfigStore, "GameDVR_Enabled", N{0}},
    {kGameDvrPolicy, "AllowGameDVR", N{0}},
};
constexpr V kGameDvrRestore[] = {
    {kGameDvrCapture, "AppCaptureEnabled", N{1}},
    {kGameConfigStore, "GameDVR_Enabled", N{1}},
    {kGameDvrPolicy, "AllowGameDVR", N{1}},
};

constexpr std::string_view kKernel =
    "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\kernel";
constexpr V kGlobalTimerApply[] = {{kKernel, "GlobalTimerResolutionRequests", N{1}}};
constexpr V kGlobalTimerRestore[] = {{kKernel, "GlobalTimerResolutionRequests", N{0}}};

constexpr V kKeyboardRestore[] = {
    {kKeyboard, "KeyboardDelay", S{"1"}},
    {kKeyboard, "KeyboardSpeed", S{"31"}},
};

constexpr V kMouseAccelApply[] = {
    {kMouse, "MouseSpeed", S{"0"}},
    {kMouse, "MouseThreshold1", S{"0"}},
    {kMouse, "MouseThreshold2", S{"0"}},
};
constexpr V kMouseAccelRestore[] = {
    {kMouse, "MouseSpeed", S{"1"}},
    {kMouse, "MouseThreshold1", S{"6"}},
    {kMouse, "MouseThreshold2", S{"10"}},
};

constexpr std::string_view kMouClass =
    "HKLM\\SYSTEM\\CurrentControlSet\\Services\\mouclass\\Parameters";
constexpr std::string_view kKbdClass =
    "HKLM\\SYSTEM\\CurrentControlSet\\Services\\kbdclass\\Parameters";
constexpr V kInputQueueApply[] = {
    {kMouClass, "MouseDataQueueSize", N{32}},
    {kKbdClass, "KeyboardDataQueueSize", N{32}},
};
constexpr V kInputQueueRestore[] = {
    {kMouClass, "MouseDataQueueSize", N{100}},
    {kKbdClass, "KeyboardDataQueueSize", N{100}},
};

constexpr std::string_view kDesktop = "HKCU\\Control Panel\\Desktop";
constexpr V kMenuHoverApply[] = {
    {kDesktop, "MenuShowDelay", S{"0"}},
    {kMouse, "MouseHoverTime", S{"10"}},
};
constexpr V kMenuHoverRestore[] = {
    {kDesktop, "MenuShowDelay", S{"400"}},
    {kMouse, "MouseHoverTime", S{"400"}},
};

// Windows has no delay value by default; the restore keeps the start-up fast as well.
constexpr V kStartupDelay[] = {
    {"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Serialize",
     "StartupDelayInMSec", N{0}},
};

constexpr std::string_view kExplorerAdvanced =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
constexpr std::string_view kPersonalize =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr std::string_view kDwm = "HKCU\\Software\\Microsoft\\Windows\\DWM";
constexpr V kUiAnimApply[] = {
    {kExplorerAdvanced, "TaskbarAnimations", N{0}},
    {kPersonalize, "EnableTransparency", N{0}},
    {kDwm, "EnableAeroPeek", N{0}},
};
constexpr V kUiAnimRestore[] = {
    {kExplorerAdvanced, "TaskbarAnimations", N{1}},
    {kPersonalize, "EnableTransparency", N{1}},
    {kDwm, "EnableAeroPeek", N{1}},
};

constexpr V kNetThrottleApply[] = {{kSystemProfile, "NetworkThrottlingIndex", N{-1}}};
constexpr V kNetThrottleRestore[] = {{kSystemProfile, "NetworkThrottlingIndex", N{10}}};

constexpr std::string_view kTcpip = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";
constexpr V kTaskOffloadApply[] = {{kTcpip, "DisableTaskOffload", N{1}}};
constexpr V kTaskOffloadRestore[] = {{kTcpip, "DisableTaskOffload", N{0}}};

constexpr std::string_view kPowerThrottling =
    "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Power\\PowerThrottling";
constexpr V kPowerThrottlingApply[] = {{kPowerThrottling, "PowerThrottlingOff", N{1}}};
constexpr V kPowerThrottlingRestore[] = {{kPowerThrottling, "PowerThrottlingOff", N{0}}};

constexpr LatencyStep registry(std::span<const V> values, S success, S failure_prefix) {
    LatencyStep step;
    step.values = values;
    step.success = success;
    step.failure_prefix = failure_prefix;
    return step;
}

constexpr LatencyStep bcdedit(std::array<S, 3> command, S success, S already_default = {}) {
    LatencyStep step;
    step.how = Mechanism::boot_option;
    step.success = success;
    step.failure_prefix = "bcdedit 失败：";
    step.command = command;
    step.already_default = already_default;
    return step;
}

constexpr LatencyStep walk_step(Mechanism how, std::optional<std::uint32_t> value, S success,
                                S nothing_found, S nothing_written) {
    LatencyStep step;
    step.how = how;
    step.success = success;
    step.walk_value = value;
    step.nothing_found = nothing_found;
    step.nothing_written = nothing_written;
    return step;
}

// The restore direction of a step: the journal's recorded states first.
constexpr LatencyStep restoring(LatencyStep step, S nothing_recorded = {}) {
    step.puts_back_recorded = true;
    step.nothing_recorded = nothing_recorded;
    return step;
}

constexpr LatencyStep core_tweak(ActionResult (*operation)(Platform&)) {
    LatencyStep step;
    step.how = Mechanism::core_tweak;
    step.operation = operation;
    return step;
}

}  // namespace

const std::array<LatencyCategory, 6> CATEGORY_META = {{
    {"mmcss", "MMCSS 多媒体调度", "游戏/音视频调度优先级与系统响应预留。"},
    {"timer", "定时器 / Tick", "系统时钟分辨率与内核 tick 行为。"},
    {"input", "输入设备", "键盘、鼠标加速与输入队列。"},
    {"ui", "UI 感知延迟", "菜单、悬停、启动与界面动效。"},
    {"network", "网络", "多媒体网速节流、Nagle、任务卸载等。"},
    {"interrupt", "中断 / DPC", "MSI 中断模式与电源节流（减轻抖动）。"},
}};

const std::array<LatencyTweak, 17> LATENCY_TWEAKS = {{
    {"mmcss_full", "MMCSS 综合优化", "mmcss", "低风险",
     "SystemResponsiveness=10 · Games 高优先级 · NoLazyMode", true,
     registry(kMmcssFullApply, "已优化 MMCSS（响应预留=10 · Games 高优先级 · NoLazyMode）。",
              "MMCSS 失败："),
     restoring(registry(kMmcssFullRestore, "已恢复 MMCSS 常见默认。", "恢复 MMCSS 失败："))},
    {"mmcss_resp", "仅设置系统响应预留=10", "mmcss", "低风险",
     "单独写入 SystemResponsiveness（官方有效下限约 10）", false,
     registry(kMmcssRespApply, "已设置 SystemResponsiveness=10（低于 10 会被系统钳到 20）。",
              "写入失败："),
     restoring(registry(kMmcssRespRestore, "已恢复 SystemResponsiveness=20。", "恢复失败："))},
    {"game_dvr", "关闭 Game DVR / 后台录制", "mmcss", "低风险", "减少后台捕获抢占调度", false,
     registry(kGameDvrApply, "已关闭 Game DVR / 后台录制。", "失败："),
     restoring(registry(kGameDvrRestore, "已恢复 Game DVR。", "失败："))},
    {"global_timer", "Win11 全局定时器分辨率请求", "timer", "中等风险",
     "GlobalTimerResolutionRequests=1，建议重启", false,
     registry(kGlobalTimerApply,
              "已启用 GlobalTimerResolutionRequests（Win11 全局定时器）。建议重启。", "失败："),
     restoring(registry(kGlobalTimerRestore, "已关闭 GlobalTimerResolutionRequests。", "失败："))},
    {"dynamic_tick", "禁用动态 Tick（bcdedit）", "timer", "中等风险",
     "disabledynamictick=yes · 需重启 · 笔记本更耗电", false,
     bcdedit({"/set", "disabledynamictick", "yes"},
             "已设置 disabledynamictick=yes。需重启生效；笔记本更耗电。"),
     restoring(
         bcdedit({"/set", "disabledynamictick", "no"}, "已恢复 disabledynamictick=no。需重启。"))},
    {"platform_tick", "启用平台 Tick（bcdedit）", "timer", "实验性",
     "useplatformtick=yes · 效果因机器而异 · 需重启", false,
     bcdedit({"/set", "useplatformtick", "yes"},
             "已设置 useplatformtick=yes。效果因机器而异，请实测。需重启。"),
     restoring(bcdedit({"/deletevalue", "useplatformtick", {}},
                       "已删除 useplatformtick（恢复默认）。需重启。",
                       "useplatformtick 本就不存在（已是默认）。"))},
    {"keyboard", "键盘响应优化", "input", "低风险", "降低重复延迟、提高重复速度", true,
     core_tweak(optimize_keyboard_latency),
     restoring(registry(kKeyboardRestore, "已恢复键盘重复延迟默认。", "失败："))},
    {"mouse_accel", "关闭鼠标加速", "input", "低风险", "关闭 Enhance Pointer Precision", true,
     registry(kMouseAccelApply, "已关闭鼠标加速。", "失败："),
     restoring(registry(kMouseAccelRestore, "已恢复鼠标加速默认。", "失败："))},
    {"input_queue", "缩小键鼠输入队列", "input", "实验性", "DataQueueSize=32 · 可能丢事件", false,
     registry(kInputQueueApply, "已将键鼠队列设为 32（实验）。异常请恢复。", "失败："),
     restoring(registry(kInputQueueRestore, "已恢复键鼠队列为 100。", "失败："))},
    {"ui_menu_hover", "菜单与悬停延迟", "ui", "低风险", "MenuShowDelay=0 · MouseHoverTime=10", true,
     registry(kMenuHoverApply, "已加快菜单展开与鼠标悬停。", "失败："),
     restoring(registry(kMenuHoverRestore, "已恢复菜单/悬停默认延迟。", "失败："))},
    {"startup_delay", "取消资源管理器启动延迟", "ui", "低风险", "StartupDelayInMSec=0", false,
     registry(kStartupDelay, "已取消资源管理器启动延迟。", "失败："),
     restoring(registry(kStartupDelay, "StartupDelayInMSec 已设为 0。", "失败："))},
    {"ui_anim", "关闭任务栏动画与透明", "ui", "低风险", "降低界面合成开销", false,
     registry(kUiAnimApply, "已关闭任务栏动画、透明与 Aero Peek。", "失败："),
     restoring(registry(kUiAnimRestore, "已恢复界面动效常见开启状态。", "失败："))},
    {"net_throttle", "关闭多媒体网络节流", "network", "低风险", "NetworkThrottlingIndex=FFFFFFFF",
     true,
     registry(kNetThrottleApply, "已关闭多媒体网络节流（NetworkThrottlingIndex=FFFFFFFF）。",
              "失败："),
     restoring(registry(kNetThrottleRestore, "已恢复 NetworkThrottlingIndex=10。", "失败："))},
    {"nagle", "关闭 Nagle / 延迟 ACK", "network", "中等风险",
     "TcpNoDelay + TcpAckFrequency · 主要影响 TCP", false,
     walk_step(Mechanism::nagle_walk, 1,
               "已对 {count} 个接口关闭 Nagle / 延迟 ACK（主要影响 TCP）。",
               "未找到可写入的网络接口项。", "未找到可写入的网络接口项。"),
     // With no interface there is nothing to restore; interfaces that all refuse the write
     // are a failure, not "0 restored".
     restoring(walk_step(Mechanism::nagle_walk, 0, "已恢复 {count} 个接口的 Nagle 相关项。", {},
                         "恢复 Nagle 相关项失败：没有接口可写入（可能需要管理员）。"))},
    {"task_offload", "禁用 TCP 任务卸载", "network", "实验性",
     "DisableTaskOffload=1 · 可能增加 CPU", false,
     registry(kTaskOffloadApply, "已禁用 TCP/IP 任务卸载（DisableTaskOffload=1）。可能增加 CPU。",
              "失败："),
     restoring(
         registry(kTaskOffloadRestore, "已恢复任务卸载（DisableTaskOffload=0）。", "失败："))},
    {"msi_mode", "启用 PCI 设备 MSI 模式", "interrupt", "中等风险",
     "为已有 MSI 属性的设备写入 MSISupported=1 · 建议重启", false,
     walk_step(Mechanism::msi_walk, 1,
               "已为 {count} 个 PCI 设备启用 MSISupported=1。建议重启；异常可恢复。",
               "未找到可写的 MSI 属性键（设备可能已是 MSI 或需驱动支持）。",
               "写入 MSISupported 失败（可能需要管理员）。"),
     // A driver may have set MSISupported itself: only what the program changed goes back.
     restoring(walk_step(Mechanism::msi_walk, std::nullopt,
                         "已将 {count} 个设备的 MSISupported 恢复为修改前的值。建议重启。",
                         "未恢复任何 MSI 项。", "未恢复任何 MSI 项。"),
               "未恢复任何 MSI 项：没有本程序修改前的记录，各设备保持原样。")},
    {"power_throttling", "关闭 Power Throttling", "interrupt", "中等风险",
     "减少节流带来的唤醒/抖动", false,
     registry(kPowerThrottlingApply, "已关闭 Power Throttling。", "失败："),
     restoring(registry(kPowerThrottlingRestore, "已恢复 Power Throttling。", "失败："))},
}};

namespace {

std::string with_count(std::string_view text, int count) {
    std::string out(text);
    constexpr std::string_view kSlot = "{count}";
    if (const std::size_t at = out.find(kSlot); at != std::string::npos)
        out.replace(at, kSlot.size(), std::to_string(count));
    return out;
}

// The journal's state of each target before the program changed it; empty for an apply.
using RecordedStates = std::map<std::string, journal::json>;

RecordedStates recorded_states(Platform& platform, const LatencyStep& step) {
    return step.puts_back_recorded ? journal::states_before_program(platform) : RecordedStates{};
}

// How the values of a restore were put back: from the journal's records or fixed defaults.
struct RestoreTally {
    int recorded = 0;
    int defaults = 0;
    int untouched = 0;  // neither a record nor a default: left as it is
};

std::string recorded_summary(const RestoreTally& tally) {
    std::string text = "已恢复为修改前的值";
    if (tally.defaults > 0) {
        text = "已将 " + std::to_string(tally.recorded) + " 项恢复为修改前的值，" +
               std::to_string(tally.defaults) + " 项没有修改记录，已写入常见默认值";
    }
    return text + "。";
}

std::optional<RegEntry> fixed_entry(const std::string& path, std::string_view name,
                                    const LatencyValue& value) {
    RegEntry entry{path, std::string(name), std::int64_t{0}, {}};
    if (const auto* text = std::get_if<std::string_view>(&value.value))
        entry.value = std::string(*text);
    else if (const auto* number = std::get_if<std::int64_t>(&value.value))
        entry.value = *number;
    else
        return std::nullopt;
    return entry;
}

// Writes `state` unless the target already holds it.
ActionResult put_back(Platform& platform, const journal::Change& target,
                      const journal::json& state) {
    const auto live = journal::read_state(platform, target);
    if (live && journal::same_state(target.kind, *live, state))
        return {true, ""};
    return journal::write_state(platform, target, state);
}

// One value of a step: its recorded state before the program when the journal has one, else
// the fixed value when there is one; nullopt when it stays as it is.
std::optional<ActionResult> write_value(Platform& platform, const RecordedStates& recorded,
                                        const std::string& path, std::string_view name,
                                        const std::optional<RegEntry>& fixed, RestoreTally& tally) {
    journal::Change target;
    target.kind = journal::TargetKind::registry_value;
    target.target = path;
    target.name = std::string(name);
    if (const auto known = recorded.find(target.identity()); known != recorded.end()) {
        ++tally.recorded;
        return put_back(platform, target, known->second);
    }
    if (!fixed) {
        ++tally.untouched;
        return std::nullopt;
    }
    ++tally.defaults;
    return _write_registry(platform, {*fixed});
}

ActionResult write_values(Platform& platform, const LatencyStep& step) {
    const RecordedStates recorded = recorded_states(platform, step);
    RestoreTally tally;
    for (const LatencyValue& value : step.values) {
        const std::string path(value.path);
        const auto written = write_value(platform, recorded, path, value.name,
                                         fixed_entry(path, value.name, value), tally);
        if (written && !written->ok)
            return {false, std::string(step.failure_prefix) + written->message};
    }
    if (tally.recorded == 0)
        return {true, std::string(step.success)};
    return {true, recorded_summary(tally)};
}

ActionResult run_bcdedit(Platform& platform, const LatencyStep& step) {
    std::vector<std::string> command{"bcdedit"};
    for (std::string_view arg : step.command) {
        if (!arg.empty())
            command.emplace_back(arg);
    }
    auto ran = run_command_text(platform, command);
    if (!ran)
        return {false, std::string(step.failure_prefix) + format_win_error(ran.error())};
    const std::string out = text::trimmed(ran->out);
    if (ran->exit_code == 0)
        return {true, std::string(step.success)};
    std::string failure = text::trimmed(ran->err);
    if (failure.empty())
        failure = out.empty() ? "bcdedit 失败" : out;
    const bool element_missing = text::contains_ignoring_case(failure, "not find") ||
                                 text::contains_ignoring_case(failure, "element not found") ||
                                 failure.find("找不到") != std::string::npos;
    if (!step.already_default.empty() && element_missing)
        return {true, std::string(step.already_default)};
    return {false, std::string(step.failure_prefix) + failure};
}

// A boot option's restore: the element's recorded state when the journal has one, else the
// step's own bcdedit command.
ActionResult restore_boot_option(Platform& platform, const LatencyStep& step) {
    journal::Change element;
    element.kind = journal::TargetKind::boot_element;
    element.target = std::string(step.command[1]);
    const RecordedStates recorded = recorded_states(platform, step);
    const auto known = recorded.find(element.identity());
    if (known == recorded.end())
        return run_bcdedit(platform, step);
    const ActionResult written = put_back(platform, element, known->second);
    if (!written.ok)
        return {false, std::string(step.failure_prefix) + written.message};
    return {true, recorded_summary({}) + "需重启。"};
}

// The names of a key's direct subkeys, read by index until enumeration stops.
std::vector<std::string> subkey_names(platform::RegKey& key) {
    std::vector<std::string> names;
    for (std::uint32_t index = 0;; ++index) {
        auto name = key.enum_subkey(index);
        if (!name)
            break;
        if (!name->empty())
            names.push_back(*name);
    }
    return names;
}

// The step's values in every key (under HKLM), each key's values stopping at the first failed
// write; how many keys took every value they were given, and where the values came from.
struct WalkOutcome {
    int written = 0;
    RestoreTally tally;
};

WalkOutcome write_into_each(Platform& platform, const std::vector<std::string>& keys,
                            std::initializer_list<std::string_view> names,
                            const LatencyStep& step) {
    const RecordedStates recorded = recorded_states(platform, step);
    WalkOutcome outcome;
    for (const std::string& key : keys) {
        const std::string path = "HKLM\\" + key;
        bool wrote = false;
        bool failed = false;
        for (std::string_view name : names) {
            std::optional<RegEntry> fixed;
            if (step.walk_value)
                fixed = RegEntry{path, std::string(name), std::int64_t{*step.walk_value}, {}};
            const auto done = write_value(platform, recorded, path, name, fixed, outcome.tally);
            if (done && !done->ok) {
                failed = true;
                break;
            }
            wrote = wrote || done.has_value();
        }
        if (wrote && !failed)
            ++outcome.written;
    }
    return outcome;
}

// The walk's answer: the success line with its count, or why nothing was written.
ActionResult walk_result(const LatencyStep& step, const std::vector<std::string>& keys,
                         const WalkOutcome& outcome) {
    if (keys.empty() && !step.nothing_found.empty())
        return {false, std::string(step.nothing_found)};
    if (!keys.empty() && outcome.tally.recorded == 0 && outcome.tally.defaults == 0 &&
        !step.nothing_recorded.empty())
        return {false, std::string(step.nothing_recorded)};
    if (!keys.empty() && outcome.written == 0)
        return {false, std::string(step.nothing_written)};
    std::string message = with_count(step.success, outcome.written);
    if (outcome.tally.untouched > 0 && outcome.tally.recorded > 0) {
        message += "另有 " + std::to_string(outcome.tally.untouched) +
                   " 项没有本程序修改前的记录，保持原样。";
    }
    return {true, message};
}

ActionResult walk_interfaces(Platform& platform, const LatencyStep& step) {
    auto interfaces = platform.registry().open_key(Hive::local_machine, std::string(kInterfacesKey),
                                                   RegAccess::read);
    if (!interfaces) {
        if (interfaces.error().code == platform::win_error::access_denied)
            return {false, "权限不足，请以管理员运行。"};
        return {false, format_win_error(interfaces.error())};
    }
    std::vector<std::string> keys;
    for (const std::string& name : subkey_names(**interfaces))
        keys.push_back(std::string(kInterfacesKey) + "\\" + name);
    return walk_result(step, keys,
                       write_into_each(platform, keys, {"TcpNoDelay", "TcpAckFrequency"}, step));
}

// The MSI property keys of the PCI device instances that already have one. A device or the
// PCI key that cannot be opened ends the walk with what was found so far.
std::vector<std::string> msi_property_keys(Platform& platform) {
    std::vector<std::string> found;
    platform::Registry& reg = platform.registry();
    auto pci = reg.open_key(Hive::local_machine, std::string(kPciKey), RegAccess::read);
    if (!pci)
        return found;
    for (const std::string& device : subkey_names(**pci)) {
        const std::string device_key = std::string(kPciKey) + "\\" + device;
        auto opened = reg.open_key(Hive::local_machine, device_key, RegAccess::read);
        if (!opened)
            return found;
        for (const std::string& instance : subkey_names(**opened)) {
            const std::string candidate =
                device_key + "\\" + instance + "\\" + std::string(kMsiPropertiesTail);
            if (reg.open_key(Hive::local_machine, candidate, RegAccess::read))
                found.push_back(candidate);
        }
    }
    return found;
}

ActionResult walk_msi_devices(Platform& platform, const LatencyStep& step) {
    const std::vector<std::string> keys = msi_property_keys(platform);
    if (keys.empty())
        return {false, std::string(step.nothing_found)};
    return walk_result(step, keys, write_into_each(platform, keys, {"MSISupported"}, step));
}

std::vector<ActionResult> run_batch(Platform& platform, const std::vector<std::string>& ids,
                                    LatencyStep LatencyTweak::*direction) {
    std::vector<ActionResult> results;
    for (const LatencyTweak& tweak : LATENCY_TWEAKS) {
        if (std::find(ids.begin(), ids.end(), tweak.id) == ids.end())
            continue;
        const ActionResult result = run_latency_step(platform, tweak.*direction);
        results.push_back({result.ok, std::string(tweak.label) + "：" + result.message});
    }
    return results;
}

}  // namespace

std::vector<LatencyTweak> tweaks_by_category(std::string_view category) {
    std::vector<LatencyTweak> rows;
    std::copy_if(LATENCY_TWEAKS.begin(), LATENCY_TWEAKS.end(), std::back_inserter(rows),
                 [&](const LatencyTweak& tweak) { return tweak.category == category; });
    return rows;
}

const LatencyTweak* latency_tweak_by_id(std::string_view id) {
    const auto row = std::find_if(LATENCY_TWEAKS.begin(), LATENCY_TWEAKS.end(),
                                  [&](const LatencyTweak& tweak) { return tweak.id == id; });
    return row == LATENCY_TWEAKS.end() ? nullptr : &*row;
}

ActionResult run_latency_step(Platform& platform, const LatencyStep& step) {
    try {
        switch (step.how) {
            case Mechanism::registry:
                return write_values(platform, step);
            case Mechanism::core_tweak:
                return step.operation(platform);
            case Mechanism::boot_option:
                return step.puts_back_recorded ? restore_boot_option(platform, step)
                                               : run_bcdedit(platform, step);
            case Mechanism::nagle_walk:
                return walk_interfaces(platform, step);
            case Mechanism::msi_walk:
                return walk_msi_devices(platform, step);
        }
        return {false, "未知的操作"};
    } catch (const std::exception& e) {
        return {false, e.what()};
    }
}

std::vector<ActionResult> apply_latency_tweaks(Platform& platform,
                                               const std::vector<std::string>& ids) {
    return run_batch(platform, ids, &LatencyTweak::apply);
}

std::vector<ActionResult> restore_latency_tweaks(Platform& platform,
                                                 const std::vector<std::string>& ids) {
    return run_batch(platform, ids, &LatencyTweak::restore);
}

}  // namespace pellucor
