#include "core/diagnostics/system_shortcuts.h"

#include <chrono>

#include "core/text.h"
#include "core/tweaks/optimize.h"

namespace pellucor {

namespace {

struct ShortcutRow {
    const char* id;
    const char* label;
    const char* description;
    const char* command;
    const char* section;
};

constexpr ShortcutRow kShortcutRows[] = {
    {"control_panel", "控制面板", "打开经典控制面板", "control.exe", "系统"},
    {"settings", "Windows 设置", "打开现代设置主页", "ms-settings:", "系统"},
    {"about_pc", "关于本机", "查看设备名称、Windows 版本与规格", "ms-settings:about", "系统"},
    {"msinfo32", "系统信息", "msinfo32 硬件与组件详情", "msinfo32.exe", "系统"},
    {"system_properties", "系统属性", "计算机名、硬件、高级、系统保护",
     "SystemPropertiesComputerName.exe", "系统"},
    {"virtual_memory", "虚拟内存 / 高级", "系统属性 · 高级（可调虚拟内存）",
     "SystemPropertiesAdvanced.exe", "系统"},
    {"visual_effects", "视觉效果", "性能选项 · 视觉效果", "SystemPropertiesPerformance.exe",
     "系统"},
    {"msconfig", "系统配置", "msconfig 启动项与引导选项", "msconfig.exe", "系统"},
    {"sysdm", "环境变量入口", "系统属性高级页（可进环境变量）", "sysdm.cpl", "系统"},
    {"device_manager", "设备管理器", "查看与管理硬件设备", "devmgmt.msc", "硬件"},
    {"disk_mgmt", "磁盘管理", "分区、卷与磁盘工具", "diskmgmt.msc", "硬件"},
    {"display", "显示设置", "分辨率、缩放与多显示器", "ms-settings:display", "硬件"},
    {"sound", "声音设置", "输出 / 输入设备与音量", "ms-settings:sound", "硬件"},
    {"bluetooth", "蓝牙与设备", "蓝牙配对与已连接设备", "ms-settings:bluetooth", "硬件"},
    {"power_options", "电源选项", "经典电源选项控制面板", "powercfg.cpl", "硬件"},
    {"network_status", "网络状态", "查看当前网络连接状态", "ms-settings:network-status", "网络"},
    {"network_adapters", "网络连接", "网卡适配器列表（ncpa.cpl）", "ncpa.cpl", "网络"},
    {"network_advanced", "高级网络设置", "网络重置与高级选项",
     "ms-settings:network-advancedsettings", "网络"},
    {"firewall", "Windows 防火墙", "防火墙与网络保护", "firewall.cpl", "网络"},
    {"wifi", "WLAN 设置", "无线网络与已知网络", "ms-settings:network-wifi", "网络"},
    {"services", "服务", "services.msc 管理系统服务", "services.msc", "维护"},
    {"task_scheduler", "任务计划程序", "查看与管理计划任务", "taskschd.msc", "维护"},
    {"event_viewer", "事件查看器", "系统与应用程序日志", "eventvwr.msc", "维护"},
    {"resource_monitor", "资源监视器", "CPU / 内存 / 磁盘 / 网络实时占用", "resmon.exe", "维护"},
    {"perfmon", "性能监视器", "性能计数器与监视工具", "perfmon.exe", "维护"},
    {"cleanup_disk", "磁盘清理", "系统自带磁盘清理工具", "cleanmgr.exe", "维护"},
    {"storage", "存储设置", "查看磁盘占用与存储感知", "ms-settings:storagesense", "维护"},
    {"windows_security", "Windows 安全中心", "病毒防护、防火墙与账户保护",
     "ms-settings:windowsdefender", "安全"},
    {"uac", "用户账户控制", "调整 UAC 提示级别", "UserAccountControlSettings.exe", "安全"},
    {"accounts", "账户设置", "本地账户与登录选项", "ms-settings:accounts", "安全"},
    {"apps_features", "应用和功能", "卸载或修改已安装应用", "ms-settings:appsfeatures", "安全"},
    {"optional_features", "可选功能", "启用或关闭 Windows 功能入口", "optionalfeatures.exe",
     "安全"},
    {"regedit", "注册表编辑器", "regedit（请谨慎修改）", "regedit.exe", "安全"},
};

// cmd's start returns as soon as Windows has taken the document; a start that takes longer is
// waiting on Windows' own "cannot find" box.
constexpr std::chrono::seconds kStartTimeout{60};

bool ends_with_any(const std::string& text, std::initializer_list<const char*> endings) {
    const std::string lower = text::lower_ascii(text);
    for (const char* ending : endings) {
        if (lower.ends_with(ending))
            return true;
    }
    return false;
}

bool is_address(const std::string& first) {
    return first.find(':') != std::string::npos &&
           !ends_with_any(first, {".exe", ".msc", ".cpl", ".bat", ".cmd"});
}

std::string system_root(platform::Platform& platform) {
    const auto root = platform.environment().get("SystemRoot");
    return root && !root->empty() ? *root : "C:\\Windows";
}

bool not_found(const platform::SysError& error) {
    return error.code == platform::win_error::file_not_found ||
           error.code == platform::win_error::path_not_found;
}

// Runs `cmd /c start "" ARGS...` hidden in `folder` (empty: this process's own) and reports how
// the start went: cmd says so in its exit code and its error text. With `retry`, a cmd that
// cannot be found is tried once more without a folder of its own.
ActionResult start_through_cmd(platform::Platform& platform, const std::vector<std::string>& args,
                               const std::string& label, const std::string& folder = {},
                               bool retry = false) {
    std::vector<std::string> argv = {"cmd", "/c", "start", ""};
    argv.insert(argv.end(), args.begin(), args.end());
    auto ran = platform.commands().run(argv, {kStartTimeout, folder});
    if (!ran && retry && not_found(ran.error()))
        return start_through_cmd(platform, args, label);
    if (!ran)
        return {false, "无法打开 " + label + "：" + format_win_error(ran.error())};
    if (ran->exit_code == 0)
        return {true, "已打开：" + label};
    std::string said = text::trimmed(platform.environment().decode_ansi(ran->err));
    if (said.empty())
        said = text::trimmed(platform.environment().decode_ansi(ran->out));
    if (said.empty())
        said = "退出码 " + std::to_string(ran->exit_code);
    return {false, "无法打开 " + label + "：" + said};
}

}  // namespace

const std::vector<SystemShortcut>& SYSTEM_SHORTCUTS() {
    static const std::vector<SystemShortcut> shortcuts = [] {
        std::vector<SystemShortcut> all;
        for (const ShortcutRow& row : kShortcutRows)
            all.push_back({row.id, row.label, row.description, {row.command}, row.section});
        return all;
    }();
    return shortcuts;
}

const std::map<std::string, const SystemShortcut*, std::less<>>& SHORTCUTS_BY_ID() {
    static const auto by_id = [] {
        std::map<std::string, const SystemShortcut*, std::less<>> map;
        for (const SystemShortcut& shortcut : SYSTEM_SHORTCUTS())
            map.emplace(shortcut.id, &shortcut);
        return map;
    }();
    return by_id;
}

ActionResult open_shortcut(platform::Platform& platform, const SystemShortcut& shortcut) {
    if (shortcut.command.empty())
        return {false, "快捷项无效：" + shortcut.label};
    const std::string& first = shortcut.command.front();
    const std::string& label = shortcut.label;
    if (is_address(first)) {
        auto opened = platform.shell().open(first);
        if (!opened)
            return {false, "无法打开 " + label + "：" + format_win_error(opened.error())};
        return {true, "已打开：" + label};
    }
    // A console file starts through cmd in the Windows folder; a cmd that cannot be found there
    // gets the one retry a program that cannot be found gets.
    if (ends_with_any(first, {".msc", ".cpl"}))
        return start_through_cmd(platform, shortcut.command, label, system_root(platform), true);
    auto started = platform.shell().start_detached(shortcut.command, system_root(platform), 0);
    if (started)
        return {true, "已打开：" + label};
    if (not_found(started.error()))
        return start_through_cmd(platform, shortcut.command, label);
    return {false, "无法打开 " + label + "：" + format_win_error(started.error())};
}

ActionResult open_system_shortcut(platform::Platform& platform, const std::string& shortcut_id) {
    const auto& by_id = SHORTCUTS_BY_ID();
    const auto found = by_id.find(shortcut_id);
    if (found == by_id.end())
        return {false, "未知快捷项：" + shortcut_id};
    return open_shortcut(platform, *found->second);
}

ActionResult start_windows_program(platform::Platform& platform,
                                   const std::vector<std::string>& argv) {
    const std::string program = argv.empty() ? std::string() : argv.front();
    auto started = platform.shell().start_detached(argv, {}, 0);
    if (!started)
        return {false, "无法打开 " + program + "：" + format_win_error(started.error())};
    return {true, "已打开：" + program};
}

}  // namespace pellucor
