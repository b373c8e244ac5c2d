#include "core/settings/preferences_optimize.h"

#include <charconv>

#include "core/tweaks/optimize.h"

namespace pellucor::preferences {

namespace {

const std::string kAdvanced =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
const std::string kSearch = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Search";
const std::string kPersonalize =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
const std::string kPushNotifications =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\PushNotifications";
const std::string kClassKey =
    "HKCU\\SOFTWARE\\Classes\\CLSID\\{86ca1aa0-34aa-4e8b-a509-50c905bae2a2}";
const std::string kInprocKey = kClassKey + "\\InprocServer32";

constexpr int kFirstWin11Build = 22000;

// Deletes `subkey` with everything below it, deepest keys first.
platform::Status delete_key_tree(platform::Registry& registry, platform::Hive hive,
                                 const std::string& subkey) {
    {
        auto key = registry.open_key(hive, subkey, platform::RegAccess::all);
        if (!key)
            return key.error();
        for (;;) {
            auto child = (*key)->enum_subkey(0);
            if (!child) {
                if (child.error().code == platform::win_error::no_more_items)
                    break;
                return child.error();
            }
            const platform::Status removed =
                delete_key_tree(registry, hive, subkey + "\\" + *child);
            if (!removed)
                return removed;
        }
    }
    const std::size_t cut = subkey.find_last_of('\\');
    auto parent = registry.open_key(hive, cut == std::string::npos ? "" : subkey.substr(0, cut),
                                    platform::RegAccess::all);
    if (!parent)
        return parent.error();
    return (*parent)->delete_subkey(cut == std::string::npos ? subkey : subkey.substr(cut + 1));
}

// A toggle setting row: one line per field keeps the table readable.
PreferenceSettingDef toggle_row(const char* id, const char* label, const char* section,
                                const char* description, Recommendation recommendation,
                                std::vector<RegistryToggle> toggles, bool explorer_refresh) {
    PreferenceSettingDef row{id, label, section, description, recommendation};
    row.toggles = std::move(toggles);
    row.explorer_refresh = explorer_refresh;
    return row;
}

PreferenceSettingDef dropdown_row(const char* id, const char* label, const char* description,
                                  const std::string& path, const char* name,
                                  std::vector<DropdownOption> options) {
    PreferenceSettingDef row{id, label, "任务栏", description, "depends", "dropdown"};
    row.dropdown_path = path;
    row.dropdown_name = name;
    row.dropdown_options = std::move(options);
    row.explorer_refresh = true;
    return row;
}

}  // namespace

const std::vector<std::string>& SECTION_ORDER() {
    static const std::vector<std::string> order = {"任务栏", "外观", "资源管理器"};
    return order;
}

bool _is_win11(std::string_view os_version) {
    const std::size_t dot = os_version.find_last_of('.');
    const std::string_view build =
        dot == std::string_view::npos ? os_version : os_version.substr(dot + 1);
    int number = 0;
    const auto [end, error] = std::from_chars(build.data(), build.data() + build.size(), number);
    if (build.empty() || error != std::errc() || end != build.data() + build.size())
        return true;
    return number >= kFirstWin11Build;
}

std::vector<DropdownOption> _search_box_options(bool win11) {
    if (win11)
        return {{"隐藏", 0}, {"仅图标", 1}, {"图标+标签", 2}, {"搜索框", 3}};
    return {{"隐藏", 0}, {"仅图标", 1}, {"搜索框", 2}};
}

SettingState _get_classic_menu(platform::Platform& platform) {
    const auto [hive, subkey] = _split_reg_path(kInprocKey);
    return platform.registry().open_key(hive, subkey, platform::RegAccess::read).ok();
}

ActionResult _apply_classic_menu(platform::Platform& platform, bool enabled) {
    if (enabled)
        return _write_registry(platform, {{kInprocKey, "", std::string(), RegKind::sz}});
    const auto [hive, subkey] = _split_reg_path(kClassKey);
    const platform::Status removed = delete_key_tree(platform.registry(), hive, subkey);
    if (!removed)
        return {false, format_win_error(removed.error())};
    return {true, ""};
}

std::vector<PreferenceSettingDef> build_preferences_settings(bool win11) {
    const std::string end_task = kAdvanced + "\\TaskbarDeveloperSettings";
    PreferenceSettingDef classic{"classic_context_menu", "经典右键菜单", "资源管理器",
                                 "恢复 Win10 风格的完整右键菜单（适用于 Win11）。", "on"};
    classic.custom_get = _get_classic_menu;
    classic.custom_apply = _apply_classic_menu;
    classic.explorer_refresh = true;
    return {
        dropdown_row("taskbar_alignment", "任务栏对齐方式",
                     "Win11 任务栏图标居中，或改为靠左对齐。", kAdvanced, "TaskbarAl",
                     {{"居中", 1}, {"左对齐", 0}}),
        dropdown_row("search_box_mode", "任务栏搜索框",
                     "设置任务栏搜索框为隐藏、仅图标或完整搜索框。", kSearch,
                     "SearchboxTaskbarMode", _search_box_options(win11)),
        toggle_row("taskbar_widgets", "任务栏小组件", "任务栏",
                   "显示或隐藏任务栏天气、资讯等小组件。", "off",
                   {{kAdvanced, "TaskbarDa", {1}, {0}, 1},
                    {"HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\Windows Feeds",
                     "EnableFeeds",
                     {1},
                     {0},
                     1,
                     true},
                    {"HKLM\\SOFTWARE\\Policies\\Microsoft\\Dsh",
                     "AllowNewsAndInterests",
                     {1},
                     {0},
                     1,
                     true}},
                   true),
        toggle_row("taskbar_task_view", "任务视图按钮", "任务栏",
                   "在任务栏上显示或隐藏「任务视图」按钮。", "depends",
                   {{kAdvanced, "ShowTaskViewButton", {1}, {0}, 1}}, true),
        toggle_row("taskbar_end_task", "任务栏「结束任务」", "任务栏",
                   "在任务栏右键菜单中显示「结束任务」（Win11 23H2+）。", "on",
                   {{end_task, "TaskbarEndTask", {1}, {0}, 0}}, true),
        toggle_row("show_seconds_clock", "时钟显示秒", "任务栏", "在系统托盘时钟中显示秒数。",
                   "depends", {{kAdvanced, "ShowSecondsInSystemClock", {1}, {0}, 0}}, true),
        toggle_row("taskbar_last_active", "点击切换到上次窗口", "任务栏",
                   "点击任务栏按钮时，切换到该应用最后使用的窗口。", "depends",
                   {{kAdvanced, "LastActiveClick", {1}, {0}, 0}}, true),
        toggle_row("bing_search", "Bing 搜索建议", "任务栏",
                   "在开始菜单和搜索框中显示 Bing 网络搜索建议。", "off",
                   {{"HKCU\\Software\\Policies\\Microsoft\\Windows\\Explorer",
                     "DisableSearchBoxSuggestions",
                     {0},
                     {1},
                     0}},
                   true),
        toggle_row("dark_mode", "深色模式", "外观", "将 Windows 应用与系统界面切换为深色主题。",
                   "depends",
                   {{kPersonalize, "AppsUseLightTheme", {0}, {1}, 1},
                    {kPersonalize, "SystemUsesLightTheme", {0}, {1}, 1}},
                   true),
        toggle_row("explorer_sync_notifications", "同步提供程序通知", "资源管理器",
                   "显示 OneDrive 等同步提供程序的状态通知。", "off",
                   {{kAdvanced, "ShowSyncProviderNotifications", {1}, {0}, 1}}, false),
        toggle_row("system_suggestions", "系统建议", "资源管理器", "在设置等界面显示系统使用建议。",
                   "off",
                   {{"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager",
                     "SystemPaneSuggestionsEnabled",
                     {1},
                     {0},
                     1}},
                   false),
        toggle_row("toast_notifications", "Toast 通知", "资源管理器",
                   "允许应用弹出 Toast 通知与锁屏通知。", "depends",
                   {{kPushNotifications, "ToastEnabled", {1}, {0}, 1},
                    {kPushNotifications, "LockScreenToastEnabled", {1}, {0}, 1, true}},
                   false),
        toggle_row("explorer_compact", "紧凑视图", "资源管理器",
                   "资源管理器使用更紧凑的文件列表间距。", "depends",
                   {{kAdvanced, "UseCompactMode", {1}, {0}, 0}}, true),
        toggle_row("snap_assist", "贴靠布局悬浮窗", "资源管理器",
                   "窗口贴靠屏幕边缘时显示布局选择面板。", "depends",
                   {{kAdvanced, "EnableSnapAssistFlyout", {1}, {0}, 1}}, true),
        toggle_row("item_checkboxes", "项目复选框", "资源管理器",
                   "鼠标悬停文件时显示复选框，便于多选。", "depends",
                   {{kAdvanced, "AutoCheckSelect", {1}, {0}, 0}}, true),
        toggle_row("show_file_extensions", "显示文件扩展名", "资源管理器",
                   "在文件名后显示 .txt、.exe 等扩展名。", "on",
                   {{kAdvanced, "HideFileExt", {0}, {1}, 1}}, true),
        toggle_row("show_hidden_files", "显示隐藏文件", "资源管理器",
                   "显示标记为隐藏的文件和文件夹。", "on", {{kAdvanced, "Hidden", {1}, {2}, 2}},
                   true),
        toggle_row(
            "clipboard_history", "剪贴板历史", "资源管理器", "启用 Win+V 剪贴板历史记录。", "on",
            {{"HKCU\\Software\\Microsoft\\Clipboard", "EnableClipboardHistory", {1}, {0}, 0}},
            false),
        toggle_row("window_shake", "窗口摇动最小化", "资源管理器",
                   "拖动窗口标题栏快速摇动时，最小化其他窗口。", "depends",
                   {{kAdvanced, "DisallowShaking", {0}, {1}, 0}}, true),
        toggle_row("launch_to_this_pc", "打开到「此电脑」", "资源管理器",
                   "打开资源管理器时默认进入「此电脑」，而非「快速访问」。", "depends",
                   {{kAdvanced, "LaunchTo", {1}, {2}, 2}}, true),
        classic,
    };
}

Preferences::Preferences(platform::Platform& platform, ExplorerRestarter& restarter)
    : platform_(platform),
      restarter_(restarter),
      win11_(_is_win11(platform.environment().os_version().version)),
      settings_(build_preferences_settings(win11_)) {
    for (const PreferenceSettingDef& setting : settings_)
        by_id_.emplace(setting.id, &setting);
}

const PreferenceSettingDef* Preferences::find(const std::string& id) const {
    const auto found = by_id_.find(id);
    return found == by_id_.end() ? nullptr : found->second;
}

SettingState Preferences::get_setting_state(const std::string& id) const {
    const PreferenceSettingDef* setting = find(id);
    if (!setting || setting->control_type == "dropdown")
        return std::nullopt;
    if (setting->custom_get)
        return setting->custom_get(platform_);
    return read_toggles(platform_, setting->toggles);
}

ActionResult Preferences::apply_setting(const std::string& id, bool enabled) const {
    const PreferenceSettingDef* setting = find(id);
    if (!setting || setting->control_type == "dropdown")
        return {false, "未知设置"};
    const ActionResult result =
        setting->custom_apply
            ? setting->custom_apply(platform_, enabled)
            : write_toggles(platform_, setting->toggles, enabled, /*report_optional=*/false);
    if (result.ok && setting->explorer_refresh)
        restarter_.request_explorer_restart();
    return result;
}

int Preferences::get_dropdown_index(const std::string& id) const {
    const PreferenceSettingDef* setting = find(id);
    if (!setting || setting->control_type != "dropdown")
        return 0;
    const auto stored = _read_dword(platform_, setting->dropdown_path, setting->dropdown_name);
    if (!stored)
        return 0;
    const auto& options = setting->dropdown_options;
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (options[i].value == *stored)
            return static_cast<int>(i);
    }
    return 0;
}

ActionResult Preferences::apply_dropdown(const std::string& id, int index) const {
    const PreferenceSettingDef* setting = find(id);
    if (!setting || index < 0 ||
        static_cast<std::size_t>(index) >= setting->dropdown_options.size()) {
        return {false, "无效选项"};
    }
    const std::int64_t value = setting->dropdown_options[static_cast<std::size_t>(index)].value;
    if (_read_dword(platform_, setting->dropdown_path, setting->dropdown_name) == value)
        return {true, ""};
    const ActionResult written = _write_registry(
        platform_, {{setting->dropdown_path, setting->dropdown_name, value, RegKind::dword}});
    if (!written.ok)
        return written;
    if (setting->explorer_refresh)
        restarter_.request_explorer_restart();
    return {true, ""};
}

bool Preferences::default_checked(const std::string& id) const {
    const PreferenceSettingDef* setting = find(id);
    if (!setting)
        return false;
    return default_checked_for(setting->recommendation, setting->recommendation == "depends"
                                                            ? get_setting_state(id)
                                                            : SettingState{});
}

}  // namespace pellucor::preferences
