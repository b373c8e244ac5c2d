#include "core/settings/gaming_optimize.h"

#include "core/tweaks/optimize.h"

namespace pellucor::gaming {

namespace {

const std::string kGameBar = "HKCU\\Software\\Microsoft\\GameBar";
const std::string kGameConfigStore = "HKCU\\System\\GameConfigStore";
const std::string kGameDvr = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\GameDVR";
const std::string kGameDvrPolicy = "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\GameDVR";
const std::string kGraphicsDrivers = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers";
const std::string kMouse = "HKCU\\Control Panel\\Mouse";

const char* const kMouseValues[] = {"MouseSpeed", "MouseThreshold1", "MouseThreshold2"};

}  // namespace

SettingState get_mouse_acceleration(platform::Platform& platform) {
    for (const char* name : kMouseValues) {
        if (_read_dword(platform, kMouse, name, 0).value() != 0)
            return true;
    }
    return false;
}

ActionResult apply_mouse_acceleration(platform::Platform& platform, bool enabled) {
    const char* const on[] = {"1", "6", "10"};
    std::vector<RegEntry> entries;
    for (std::size_t i = 0; i < std::size(kMouseValues); ++i) {
        entries.push_back(
            {kMouse, kMouseValues[i], std::string(enabled ? on[i] : "0"), RegKind::sz});
    }
    return _write_registry(platform, entries);
}

const std::vector<GamingSettingDef>& GAMING_SETTINGS() {
    static const std::vector<GamingSettingDef> settings = {
        {"game_mode",
         "游戏模式",
         "游戏设置",
         "启用 Windows 自动游戏模式，优先保障前台游戏资源。",
         "on",
         "toggle",
         {
             {kGameBar, "AllowAutoGameMode", {1}, {0}, 1},
             {kGameBar, "AutoGameModeEnabled", {1}, {0}, 1},
         }},
        {"game_bar",
         "Xbox 游戏栏",
         "游戏设置",
         "Xbox Game Bar 覆盖层、启动面板与相关提示。",
         "off",
         "toggle",
         {
             {kGameConfigStore, "GameBarEnabled", {1}, {0}, 1},
             {kGameBar, "ShowStartupPanel", {1}, {0}, 1, true},
             {kGameBar, "UseNexusForGameBarEnabled", {1}, {0}, 1, true},
             {kGameBar, "GamePanelStartupTipIndex", {3}, {0}, 3, true},
         }},
        {"background_recording",
         "后台录制 / Game DVR",
         "游戏设置",
         "后台录制、历史捕获与 Game DVR 策略。关闭可减轻 CPU/GPU 占用。",
         "off",
         "toggle",
         {
             {kGameDvr, "AppCaptureEnabled", {1}, {0}, 1},
             {kGameDvr, "HistoricalCaptureEnabled", {1}, {0}, 0, true},
             {kGameConfigStore, "GameDVR_Enabled", {1}, {0}, 1},
             {kGameConfigStore, "GameDVR_HistoricalCaptureEnabled", {1}, {0}, 0, true},
             {kGameDvrPolicy, "AllowGameDVR", {1}, {0}, 1},
         }},
        {"mouse_acceleration",
         "鼠标加速",
         "输入",
         "关闭后可获得更线性鼠标移动，适合 FPS 竞技。",
         "off",
         "toggle",
         {},
         get_mouse_acceleration,
         apply_mouse_acceleration},
        // "On" is full-screen optimisations enabled, which Windows stores as 0.
        {"fullscreen_optimizations",
         "全屏优化 (FSO)",
         "显示",
         "Windows 全屏优化与 DXGI 兼容行为；部分老游戏可尝试关闭。",
         "depends",
         "toggle",
         {
             {kGameConfigStore, "GameDVR_DXGIHonorFSEWindowsCompatible", {0}, {1}, 0},
             {kGameConfigStore, "GameDVR_FSEBehavior", {0}, {2}, 0},
             {kGameConfigStore, "GameDVR_FSEBehaviorMode", {0}, {2}, 0},
             {kGameConfigStore, "GameDVR_HonorUserFSEBehaviorMode", {0}, {1}, 0},
         }},
        {"hw_gpu_scheduling",
         "硬件加速 GPU 计划",
         "显示",
         "HAGS：将部分 GPU 调度交给硬件，Win10 2004+ 可用，需重启。",
         "on",
         "toggle",
         {
             {kGraphicsDrivers, "HwSchMode", {2}, {1}, 1},
         }},
    };
    return settings;
}

const std::map<std::string, const GamingSettingDef*>& SETTINGS_BY_ID() {
    static const auto by_id = [] {
        std::map<std::string, const GamingSettingDef*> map;
        for (const GamingSettingDef& setting : GAMING_SETTINGS())
            map.emplace(setting.id, &setting);
        return map;
    }();
    return by_id;
}

const std::vector<std::string>& SECTION_ORDER() {
    static const std::vector<std::string> order = {"游戏设置", "输入", "显示"};
    return order;
}

SettingState get_setting_state(platform::Platform& platform, const std::string& id) {
    const auto found = SETTINGS_BY_ID().find(id);
    if (found == SETTINGS_BY_ID().end())
        return std::nullopt;
    const GamingSettingDef& setting = *found->second;
    if (setting.custom_get)
        return setting.custom_get(platform);
    return read_toggles(platform, setting.toggles);
}

ActionResult apply_setting(platform::Platform& platform, const std::string& id, bool enabled) {
    const auto found = SETTINGS_BY_ID().find(id);
    if (found == SETTINGS_BY_ID().end())
        return {false, "未知设置"};
    const GamingSettingDef& setting = *found->second;
    if (setting.custom_apply)
        return setting.custom_apply(platform, enabled);
    return write_toggles(platform, setting.toggles, enabled, /*report_optional=*/true);
}

bool default_checked(platform::Platform& platform, const std::string& id) {
    const auto found = SETTINGS_BY_ID().find(id);
    if (found == SETTINGS_BY_ID().end())
        return false;
    const Recommendation recommendation = found->second->recommendation;
    // Only "depends" needs the live state.
    return default_checked_for(recommendation, recommendation == "depends"
                                                   ? get_setting_state(platform, id)
                                                   : SettingState{});
}

}  // namespace pellucor::gaming
