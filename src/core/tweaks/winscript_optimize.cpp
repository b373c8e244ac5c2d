#include "core/tweaks/winscript_optimize.h"

#include <algorithm>
#include <chrono>

#include "core/text.h"
#include "core/tweaks/optimize.h"
#include "platform/scripts/app_packages.h"
#include "platform/scripts/optional_features.h"
#include "platform/scripts/scheduled_tasks.h"
#include "platform/scripts/script_shape.h"

namespace pellucor {

using platform::Platform;

const std::array<std::string_view, 4> kUpdateServices = {"BITS", "wuauserv", "UsoSvc",
                                                         "WaaSMedicSvc"};
const std::array<std::string_view, 6> kUpdateTaskPaths = {
    "\\Microsoft\\Windows\\InstallService\\",  "\\Microsoft\\Windows\\UpdateOrchestrator\\",
    "\\Microsoft\\Windows\\UpdateAssistant\\", "\\Microsoft\\Windows\\WaaSMedic\\",
    "\\Microsoft\\Windows\\WindowsUpdate\\",   "\\Microsoft\\WindowsUpdate\\"};
const std::array<std::string_view, 7> kXboxPackages = {"Microsoft.XboxApp",
                                                       "Microsoft.Xbox.TCUI",
                                                       "Microsoft.XboxGamingOverlay",
                                                       "Microsoft.XboxGameOverlay",
                                                       "Microsoft.XboxIdentityProvider",
                                                       "Microsoft.XboxSpeechToTextOverlay",
                                                       "Microsoft.GamingApp"};
const std::array<std::string_view, 5> kXboxDeprovision = {
    "Microsoft.XboxSpeechToTextOverlay_8wekyb3d8bbwe", "Microsoft.Xbox.TCUI_8wekyb3d8bbwe",
    "Microsoft.XboxApp_8wekyb3d8bbwe", "Microsoft.XboxGamingOverlay_8wekyb3d8bbwe",
    "Microsoft.XboxGameOverlay_8wekyb3d8bbwe"};

namespace {

RegEntry entry_dword(std::string path, std::string name, std::int64_t value) {
    return {std::move(path), std::move(name), value, {}};
}

// The words of a tweak that can find its component missing.
struct OptionalPartTexts {
    std::string_view done;
    std::string_view skipped;
    std::string_view failure_prefix;
};

// 'a','b',... for a PowerShell array.
template <std::size_t N>
std::string quoted_list(const std::array<std::string_view, N>& items) {
    std::string list;
    for (std::string_view item : items)
        list += (list.empty() ? "'" : ",'") + std::string(item) + "'";
    return list;
}

std::string deprovision_script(std::string_view family) {
    return platform::scripts::fill(platform::scripts::kDeprovisionPackage, family);
}

// The words of an app package removal; `done` may hold {removed} for the names removed.
struct PackageRemovalTexts {
    std::string_view done;
    std::string_view none;
    std::string_view failure_prefix;
};

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (const std::string& item : items)
        out += (out.empty() ? "" : std::string(separator)) + item;
    return out;
}

std::vector<std::string> lines_of(const std::string& output) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < output.size()) {
        const std::size_t end = std::min(output.find('\n', at), output.size());
        lines.push_back(output.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// What a removal script reported, package by package: success only when it found packages and
// removed every one, or found none at all.
ActionResult package_removal_outcome(const ActionResult& ran, const PackageRemovalTexts& texts) {
    namespace scripts = platform::scripts;
    const std::string prefix(texts.failure_prefix);
    if (!ran.ok)
        return {false, prefix + ran.message};
    std::vector<std::string> removed;
    std::vector<std::string> failed;
    bool none = false;
    for (const std::string& raw : lines_of(ran.message)) {
        const std::string line = text::trimmed(raw);
        if (line == scripts::kPackageNone)
            none = true;
        else if (line.starts_with(scripts::kPackageRemoved))
            removed.push_back(line.substr(scripts::kPackageRemoved.size()));
        else if (line.starts_with(scripts::kPackageFailed))
            failed.push_back(line.substr(scripts::kPackageFailed.size()));
    }
    if (none && removed.empty() && failed.empty())
        return {true, std::string(texts.none)};
    if (removed.empty() && failed.empty())
        return {false, prefix + "未得到卸载结果"};
    if (!failed.empty()) {
        return {false, prefix + joined(failed, "；") +
                           (removed.empty() ? "" : "；已卸载：" + joined(removed, ","))};
    }
    constexpr std::string_view names_hole = "{removed}";
    std::string done(texts.done);
    if (const std::size_t at = done.find(names_hole); at != std::string::npos)
        done.replace(at, names_hole.size(), joined(removed, ","));
    return {true, done};
}

std::string optional_feature_script(std::string_view feature) {
    return platform::scripts::fill(platform::scripts::kDisableOptionalFeature, feature);
}

ActionResult disable_optional_feature(Platform& platform, std::string_view feature,
                                      const OptionalPartTexts& texts) {
    const ActionResult ran = _powershell(platform, optional_feature_script(feature), 300.0);
    if (!ran.ok)
        return {false, std::string(texts.failure_prefix) + ran.message};
    return {true,
            std::string(text::trimmed(ran.message) == "MISSING" ? texts.skipped : texts.done)};
}

ActionResult dism_disable_feature(Platform& platform, const char* online_switch,
                                  std::string_view feature, const OptionalPartTexts& texts) {
    const ActionResult ran = _run(platform, {"dism", online_switch, "/Disable-Feature",
                                             "/FeatureName:" + std::string(feature), "/NoRestart"});
    if (ran.ok)
        return {true, std::string(texts.done)};
    if (text::contains_ignoring_case(ran.message, "not found") ||
        ran.message.find("找不到") != std::string::npos ||
        text::contains_ignoring_case(ran.message, "0x800f080c")) {
        return {true, std::string(texts.skipped)};
    }
    return {false, std::string(texts.failure_prefix) + ran.message};
}

struct ServicesHandled {
    std::size_t disabled = 0;
    std::optional<std::string> failure;  // the first installed service that could not be changed
};

// Stops each service (outcome ignored) and disables it; how many were disabled.
template <class Names>
ServicesHandled stop_and_disable(Platform& platform, const Names& names) {
    ServicesHandled handled;
    for (std::string_view name : names) {
        _run(platform, {"sc", "stop", std::string(name)});
        const ActionResult result = _disable_service(platform, std::string(name));
        if (result.ok)
            ++handled.disabled;
        else if (!handled.failure && !names_missing_service(result.message))
            handled.failure = result.message;
    }
    return handled;
}

const RegistryTweak kUpdatePolicy{
    {entry_dword("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\WindowsUpdate\\AU", "NoAutoUpdate",
                 1),
     entry_dword("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\WindowsUpdate\\AU", "AUOptions", 1),
     entry_dword("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\DeliveryOptimization",
                 "DODownloadMode", 99)},
    "",
    "禁用 Windows 更新策略失败: ",
};

std::vector<RegEntry> edge_policies() {
    std::vector<RegEntry> entries;
    for (const auto& [name, value] : std::initializer_list<std::pair<const char*, int>>{
             {"EdgeEnhanceImagesEnabled", 0},
             {"PersonalizationReportingEnabled", 0},
             {"ShowRecommendationsEnabled", 0},
             {"HideFirstRunExperience", 1},
             {"UserFeedbackAllowed", 0},
             {"ConfigureDoNotTrack", 1},
             {"AlternateErrorPagesEnabled", 0},
             {"EdgeCollectionsEnabled", 0},
             {"EdgeFollowEnabled", 0},
             {"EdgeShoppingAssistantEnabled", 0},
             {"MicrosoftEdgeInsiderPromotionEnabled", 0},
             {"RelatedMatchesCloudServiceEnabled", 0},
             {"ShowMicrosoftRewards", 0},
             {"WebWidgetAllowed", 0},
             {"MetricsReportingEnabled", 0},
             {"StartupBoostEnabled", 0},
             {"BingAdsSuppression", 0},
             {"NewTabPageHideDefaultTopSites", 0},
             {"PromotionalTabsEnabled", 0},
             {"SendSiteInfoToImproveServices", 0},
             {"SpotlightExperiencesAndRecommendationsEnabled", 0},
             {"DiagnosticData", 0},
             {"EdgeAssetDeliveryServiceEnabled", 0},
             {"CryptoWalletEnabled", 0},
             {"WalletDonationEnabled", 0},
             {"HubsSidebarEnabled", 0},
             {"CopilotPageAction", 0}}) {
        entries.push_back(entry_dword(std::string(kEdgePolicy), name, value));
    }
    return entries;
}

const std::vector<RegEntry> kEdgePolicies = edge_policies();
const std::string kEdgeDone = "已精简 Microsoft Edge（写入 " +
                              std::to_string(kEdgePolicies.size()) +
                              " 项策略，关闭推荐/广告/遥测等）。";
const RegistryTweak kEdge{kEdgePolicies, kEdgeDone, "精简 Edge 失败: "};

const RegistryTweak kStoreUpdates{
    {entry_dword("HKLM\\SOFTWARE\\Policies\\Microsoft\\WindowsStore", "AutoDownload", 2)},
    "已禁用微软商店应用自动更新。",
    "禁用商店应用更新失败: "};

const RegistryTweak kTaskbarWidgets{
    {entry_dword("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced",
                 "ShowTaskViewButton", 0),
     entry_dword("HKLM\\SOFTWARE\\Microsoft\\PolicyManager\\default\\NewsAndInterests\\"
                 "AllowNewsAndInterests",
                 "value", 0),
     entry_dword("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\Windows Feeds", "EnableFeeds", 0)},
    "已禁用任务栏资讯与小组件相关开关（已尝试刷新资源管理器）。",
    "禁用任务栏小组件/资讯失败: "};

const RegistryTweak kConsumerFeatures{
    {entry_dword("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\CloudContent",
                 "DisableWindowsConsumerFeatures", 1)},
    "已禁用 Windows 消费者体验（推荐应用等）。",
    "禁用消费者体验失败: "};

const RegistryTweak kCoreIsolation{
    {entry_dword("HKLM\\System\\CurrentControlSet\\Control\\DeviceGuard\\Scenarios\\"
                 "HypervisorEnforcedCodeIntegrity",
                 "Enabled", 0)},
    "已禁用核心隔离（内存完整性）。建议重启后生效。",
    "禁用核心隔离失败: "};

const RegistryTweak kDefenderCpu{
    {entry_dword("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows Defender\\Scan", "AvgCPULoadFactor",
                 25),
     entry_dword("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows Defender\\Scan",
                 "ScanAvgCPULoadFactor", 25)},
    "已限制 Defender 扫描 CPU 占用上限为 25%。",
    "限制 Defender CPU 占用失败: "};

const RegistryTweak kIpv4Priority{
    {entry_dword("HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip6\\Parameters",
                 "DisabledComponents", 32)},
    "已设置优先使用 IPv4（DisabledComponents=32）。建议重启后生效。",
    "设置 IPv4 优先失败: "};

const RegistryTweak kHags{
    {entry_dword("HKLM\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers", "HwSchMode", 1)},
    "已禁用硬件加速 GPU 计划（HAGS）。建议重启后生效。",
    "禁用 HAGS 失败: "};

const RegistryTweak kUpdatePause{
    {entry_dword("HKLM\\SOFTWARE\\Microsoft\\WindowsUpdate\\UX\\Settings",
                 "FlightSettingsMaxPauseDays", 7300)},
    "已将更新暂停上限设为 7300 天（约 20 年）。需在 Windows「设置 → "
    "Windows 更新」中手动暂停才会生效。",
    "延长更新暂停上限失败: "};

const RegistryTweak kActivityFeed{
    {entry_dword("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\System", "EnableActivityFeed", 0)},
    "已禁用活动源（Activity Feed）。",
    "禁用活动源失败: "};

const RegistryTweak kBiometrics{
    {entry_dword("HKLM\\SOFTWARE\\Policies\\Microsoft\\Biometrics", "Enabled", 0),
     entry_dword("HKLM\\SOFTWARE\\Policies\\Microsoft\\Biometrics\\Credential Provider", "Enabled",
                 0)},
    "已禁用生物识别（Windows Hello 将不可用）。",
    "禁用生物识别失败: "};

const RegistryTweak kAutoMaps{{entry_dword("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\Maps",
                                           "AllowUntriggeredNetworkTrafficOnSettingsPage", 0),
                               entry_dword("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\Maps",
                                           "AutoDownloadAndUpdateMapData", 0)},
                              "已禁用地图自动下载与更新。",
                              "禁用地图自动下载失败: "};

const RegistryTweak kNotificationCenter{
    {entry_dword("HKCU\\Software\\Policies\\Microsoft\\Windows\\Explorer",
                 "DisableNotificationCenter", 1)},
    "已禁用通知中心（已尝试刷新资源管理器）。",
    "禁用通知中心失败: "};

const RegistryTweak kLockScreenCamera{
    {entry_dword("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\Personalization",
                 "NoLockScreenCamera", 1)},
    "已禁用锁屏相机。",
    "禁用锁屏相机失败: "};

const RegistryTweak kDriverUpdates{
    {entry_dword("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\WindowsUpdate",
                 "ExcludeWUDriversInQualityUpdate", 1),
     entry_dword("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\DriverSearching",
                 "SearchOrderConfig", 0)},
    "已禁用通过 Windows Update 自动安装硬件驱动。",
    "禁用硬件驱动更新失败: "};

const RegistryTweak kMeteredUpdates{
    {entry_dword("HKLM\\SOFTWARE\\Microsoft\\WindowsUpdate\\UX\\Settings",
                 "AllowAutoWindowsUpdateDownloadOverMeteredNetwork", 0)},
    "已禁用按流量计费网络下的自动更新下载。",
    "禁用按流量计费更新失败: "};

const RegistryTweak kDeliveryOptimization{
    {entry_dword("HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\DeliveryOptimization",
                 "DODownloadMode", 99)},
    "已禁用传递优化（DODownloadMode=99）。",
    "禁用传递优化失败: "};

// A registry tweak followed by an Explorer restart whose outcome is not shown.
ActionResult apply_then_restart_explorer(Platform& platform, ExplorerRestarter& restarter,
                                         const RegistryTweak& tweak) {
    const ActionResult result = _apply_registry_tweak(platform, tweak);
    if (result.ok)
        restarter.restart_explorer();
    return result;
}

}  // namespace

ActionResult _powershell(Platform& platform, const std::string& script, double timeout_s) {
    auto ran = run_command_text(
        platform,
        {"powershell.exe", "-NoProfile", "-ExecutionPolicy", "Bypass", "-Command", script},
        std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::duration<double>(timeout_s)));
    if (!ran) {
        if (ran.error().code == platform::win_error::timeout)
            return {false, "操作超时"};
        return {false, format_win_error(ran.error())};
    }
    const std::string out = text::trimmed(ran->out);
    const std::string err = text::trimmed(ran->err);
    if (ran->exit_code == 0)
        return {true, !out.empty() ? out : !err.empty() ? err : "完成"};
    return {false, !err.empty()   ? err
                   : !out.empty() ? out
                                  : "退出码 " + std::to_string(ran->exit_code)};
}

ActionResult disable_windows_update(Platform& platform) {
    const ActionResult policy = _apply_registry_tweak(platform, kUpdatePolicy);
    if (!policy.ok)
        return policy;
    const std::size_t disabled = stop_and_disable(platform, kUpdateServices).disabled;

    const std::string cache = "C:\\Windows\\SoftwareDistribution";
    if (platform.files().kind(cache) != platform::FileKind::missing)
        // Goes on past entries that cannot be removed; links are removed, never followed.
        (void)platform.files().remove_tree(cache);
    const bool cleaned = platform.files().kind(cache) == platform::FileKind::missing;

    const ActionResult tasks =
        _powershell(platform, platform::scripts::fill(platform::scripts::kDisableTasksInFolders,
                                                      quoted_list(kUpdateTaskPaths)));
    // The script prints how many tasks it met; a run that printed no number (a failure, or
    // nothing said) met none that it could count.
    const std::string said = text::trimmed(tasks.message);
    const bool counted =
        tasks.ok && !said.empty() && said.find_first_not_of("0123456789") == std::string::npos;
    const std::string count = counted ? said : "0";

    return {true, "已禁用 Windows 更新（策略已写入；服务停用 " + std::to_string(disabled) + "/" +
                      std::to_string(kUpdateServices.size()) + "；计划任务处理约 " + count + " 项" +
                      (cleaned ? "；已清理 SoftwareDistribution"
                               : "；SoftwareDistribution 未能完全删除（可重启后再试）") +
                      "）。警告：系统将不再自动获取安全更新。"};
}

ActionResult debloat_edge(Platform& platform) {
    return _apply_registry_tweak(platform, kEdge);
}

ActionResult disable_store_app_updates(Platform& platform) {
    return _apply_registry_tweak(platform, kStoreUpdates);
}

ActionResult uninstall_widgets(Platform& platform) {
    const ActionResult removed =
        _powershell(platform, std::string(platform::scripts::kRemoveWebExperience));
    _powershell(platform,
                deprovision_script("MicrosoftWindows.Client.WebExperience_cw5n1h2txyewy"));
    return package_removal_outcome(
        removed, {"已卸载 Windows 小组件（WebExperience）。",
                  "未找到小组件（WebExperience）包，可能已卸载。", "卸载小组件失败: "});
}

ActionResult disable_taskbar_widgets(Platform& platform, ExplorerRestarter& restarter) {
    return apply_then_restart_explorer(platform, restarter, kTaskbarWidgets);
}

ActionResult disable_consumer_features(Platform& platform) {
    return _apply_registry_tweak(platform, kConsumerFeatures);
}

ActionResult disable_hyper_v(Platform& platform) {
    return disable_optional_feature(platform, "Microsoft-Hyper-V-All",
                                    {"已禁用 Hyper-V（可能需重启生效）。",
                                     "本机未安装 Hyper-V，已跳过。", "禁用 Hyper-V 失败: "});
}

ActionResult disable_internet_explorer(Platform& platform) {
    return dism_disable_feature(
        platform, "/online", "Internet-Explorer-Optional-amd64",
        {"已禁用 Internet Explorer 可选功能。", "本机未找到 Internet Explorer 功能，已跳过。",
         "禁用 Internet Explorer 失败: "});
}

ActionResult disable_fax_and_scan(Platform& platform) {
    return dism_disable_feature(
        platform, "/Online", "FaxServicesClientPackage",
        {"已禁用传真和扫描功能。", "本机未找到传真和扫描功能，已跳过。", "禁用传真和扫描失败: "});
}

ActionResult disable_windows_media_player(Platform& platform) {
    return disable_optional_feature(
        platform, "WindowsMediaPlayer",
        {"已禁用 Windows Media Player（可能需重启生效）。",
         "本机未安装 Windows Media Player，已跳过。", "禁用 Windows Media Player 失败: "});
}

ActionResult uninstall_xbox(Platform& platform) {
    // Without administrator rights -AllUsers is refused silently and the services cannot be
    // changed, so the run would report "nothing found" and a service change that never
    // happened: say what stops it instead.
    if (!platform.shell().is_admin())
        return {false, std::string("卸载 Xbox 相关组件失败: ") + kAccessDeniedText};
    const ActionResult removed =
        _powershell(platform,
                    platform::scripts::fill(platform::scripts::kRemovePackagesForAllUsers,
                                            quoted_list(kXboxPackages)),
                    300.0);
    for (std::string_view family : kXboxDeprovision)
        _powershell(platform, deprovision_script(family));
    for (const char* service : {"XblAuthManager", "XblGameSave", "XboxGipSvc", "XboxNetApiSvc"})
        _set_service_startup(platform, service, "demand");
    return package_removal_outcome(
        removed,
        {"已卸载 Xbox 相关组件：{removed}；相关服务已设为手动启动。",
         "未找到可卸载的 Xbox 应用包；相关服务已设为手动启动。", "卸载 Xbox 相关组件失败: "});
}

ActionResult disable_core_isolation(Platform& platform) {
    return _apply_registry_tweak(platform, kCoreIsolation);
}

ActionResult limit_defender_cpu_usage(Platform& platform) {
    return _apply_registry_tweak(platform, kDefenderCpu);
}

ActionResult set_ipv4_priority(Platform& platform) {
    return _apply_registry_tweak(platform, kIpv4Priority);
}

ActionResult disable_hags(Platform& platform) {
    return _apply_registry_tweak(platform, kHags);
}

ActionResult disable_hibernation(Platform& platform) {
    const ActionResult ran = _run(platform, {"powercfg", "/h", "off"});
    if (!ran.ok)
        return {false, "关闭休眠失败: " + ran.message};
    return {true, "已关闭系统休眠（powercfg /h off）。"};
}

ActionResult disable_prefetch(Platform& platform) {
    _run(platform, {"sc", "stop", "sysmain"});
    const ActionResult first = _disable_service(platform, "sysmain");
    if (first.ok)
        return {true, "已停止并禁用预读取服务（SysMain / Prefetch）。"};
    const ActionResult second = _disable_service(platform, "SysMain");
    if (second.ok)
        return {true, "已停止并禁用预读取服务（SysMain / Prefetch）。"};
    return {false,
            "禁用预读取服务失败: " + (first.message.empty() ? second.message : first.message)};
}

ActionResult extend_update_pause_limit(Platform& platform) {
    return _apply_registry_tweak(platform, kUpdatePause);
}

ActionResult disable_activity_feed(Platform& platform) {
    return _apply_registry_tweak(platform, kActivityFeed);
}

ActionResult disable_biometrics(Platform& platform) {
    return _apply_registry_tweak(platform, kBiometrics);
}

ActionResult disable_auto_map_downloads(Platform& platform) {
    return _apply_registry_tweak(platform, kAutoMaps);
}

ActionResult disable_notification_center(Platform& platform, ExplorerRestarter& restarter) {
    return apply_then_restart_explorer(platform, restarter, kNotificationCenter);
}

ActionResult disable_lock_screen_camera(Platform& platform) {
    return _apply_registry_tweak(platform, kLockScreenCamera);
}

ActionResult disable_adobe_updates(Platform& platform) {
    _disable_scheduled_task(platform, "\\Adobe Acrobat Update Task");
    const std::array<std::string_view, 2> services = {"AdobeARMservice", "adobeupdateservice"};
    const ServicesHandled handled = stop_and_disable(platform, services);
    if (handled.disabled == 0 && handled.failure)
        return {false, "禁用 Adobe 自动更新失败: " + *handled.failure};
    return {true, "已禁用 Adobe 自动更新（服务处理 " + std::to_string(handled.disabled) +
                      "/2；计划任务已尝试禁用）。"};
}

ActionResult disable_google_updates(Platform& platform) {
    const std::array<std::string_view, 2> services = {"gupdate", "gupdatem"};
    const ServicesHandled handled = stop_and_disable(platform, services);
    if (handled.disabled == 0 && handled.failure)
        return {false, "禁用 Google 自动更新失败: " + *handled.failure};
    return {true,
            "已禁用 Google 自动更新（服务处理 " + std::to_string(handled.disabled) + "/2）。"};
}

ActionResult disable_hardware_driver_updates(Platform& platform) {
    return _apply_registry_tweak(platform, kDriverUpdates);
}

ActionResult disable_updates_over_metered(Platform& platform) {
    return _apply_registry_tweak(platform, kMeteredUpdates);
}

ActionResult disable_delivery_optimization(Platform& platform) {
    return _apply_registry_tweak(platform, kDeliveryOptimization);
}

}  // namespace pellucor
