// The system slimming tweaks on simulated PCs: registry tweaks, optional features, app
// packages, services, the update cache folder and task folders, time-outs and Explorer.
#include "core/tweaks/winscript_optimize.h"

#include <gtest/gtest.h>

#include "support/sandbox_fixture.h"
#include "support/tweak_checks.h"

namespace pellucor {
namespace {

using json = nlohmann::ordered_json;
using testing::commands_run;
using testing::make_sandbox;
using testing::values_set;

std::unique_ptr<sandbox::SandboxPlatform> machine_from(const json& profile,
                                                       bool standard_user = false) {
    return make_sandbox(profile.dump().c_str(), standard_user);
}

TEST(SlimmingRegistryTweaks, write_their_values_or_fail_behind_their_prefix) {
    struct Case {
        ActionResult (*tweak)(platform::Platform&);
        const char* success;
        const char* failure_prefix;
        std::size_t writes;
    };
    const Case cases[] = {
        {debloat_edge, "已精简 Microsoft Edge（写入 27 项策略，关闭推荐/广告/遥测等）。",
         "精简 Edge 失败: ", 27},
        {disable_store_app_updates, "已禁用微软商店应用自动更新。", "禁用商店应用更新失败: ", 1},
        {disable_consumer_features, "已禁用 Windows 消费者体验（推荐应用等）。",
         "禁用消费者体验失败: ", 1},
        {disable_core_isolation, "已禁用核心隔离（内存完整性）。建议重启后生效。",
         "禁用核心隔离失败: ", 1},
        {limit_defender_cpu_usage, "已限制 Defender 扫描 CPU 占用上限为 25%。",
         "限制 Defender CPU 占用失败: ", 2},
        {set_ipv4_priority, "已设置优先使用 IPv4（DisabledComponents=32）。建议重启后生效。",
         "设置 IPv4 优先失败: ", 1},
        {disable_hags, "已禁用硬件加速 GPU 计划（HAGS）。建议重启后生效。", "禁用 HAGS 失败: ", 1},
        {extend_update_pause_limit,
         "已将更新暂停上限设为 7300 天（约 20 年）。需在 Windows「设置 → Windows "
         "更新」中手动暂停才会生效。",
         "延长更新暂停上限失败: ", 1},
        {disable_activity_feed, "已禁用活动源（Activity Feed）。", "禁用活动源失败: ", 1},
        {disable_biometrics, "已禁用生物识别（Windows Hello 将不可用）。", "禁用生物识别失败: ", 2},
        {disable_auto_map_downloads, "已禁用地图自动下载与更新。", "禁用地图自动下载失败: ", 2},
        {disable_lock_screen_camera, "已禁用锁屏相机。", "禁用锁屏相机失败: ", 1},
        {disable_hardware_driver_updates, "已禁用通过 Windows Update 自动安装硬件驱动。",
         "禁用硬件驱动更新失败: ", 2},
        {disable_updates_over_metered, "已禁用按流量计费网络下的自动更新下载。",
         "禁用按流量计费更新失败: ", 1},
        {disable_delivery_optimization, "已禁用传递优化（DODownloadMode=99）。",
         "禁用传递优化失败: ", 1},
    };
    for (const Case& c : cases) {
        auto machine = make_sandbox();
        EXPECT_EQ(c.tweak(*machine), (ActionResult{true, c.success}));
        EXPECT_EQ(values_set(*machine).size(), c.writes) << c.success;
        auto standard = make_sandbox("{}", true);
        EXPECT_EQ(c.tweak(*standard),
                  (ActionResult{false, std::string(c.failure_prefix) +
                                           "权限不足，请以管理员身份运行后重试。"}));
    }
    auto machine = make_sandbox();
    debloat_edge(*machine);
    testing::expect_written(
        *machine, {{std::string(kEdgePolicy), "HideFirstRunExperience", std::int64_t{1}, {}},
                   {std::string(kEdgePolicy), "CopilotPageAction", std::int64_t{0}, {}}});
}

TEST(SlimmingFeatures, disable_present_features_and_skip_missing_ones) {
    const json profile = {
        {"features",
         {{"Microsoft-Hyper-V-All", "Enabled"}, {"Internet-Explorer-Optional-amd64", "Enabled"}}}};
    auto machine = machine_from(profile);
    EXPECT_EQ(disable_hyper_v(*machine),
              (ActionResult{true, "已禁用 Hyper-V（可能需重启生效）。"}));
    EXPECT_EQ(disable_windows_media_player(*machine),
              (ActionResult{true, "本机未安装 Windows Media Player，已跳过。"}));
    EXPECT_EQ(disable_internet_explorer(*machine),
              (ActionResult{true, "已禁用 Internet Explorer 可选功能。"}));
    EXPECT_EQ(disable_fax_and_scan(*machine),
              (ActionResult{true, "本机未找到传真和扫描功能，已跳过。"}));
    const json features = machine->machine().extras["features"];
    EXPECT_EQ(features["Microsoft-Hyper-V-All"], "Disabled");
    EXPECT_EQ(features["Internet-Explorer-Optional-amd64"], "Disabled");
    EXPECT_EQ(
        commands_run(*machine)[2],
        "dism /online /Disable-Feature /FeatureName:Internet-Explorer-Optional-amd64 /NoRestart");

    auto standard = machine_from(profile, true);
    EXPECT_EQ(
        disable_hyper_v(*standard),
        (ActionResult{false,
                      "禁用 Hyper-V 失败: Disable-WindowsOptionalFeature : 请求的操作需要提升。"}));
    const ActionResult ie = disable_internet_explorer(*standard);
    EXPECT_FALSE(ie.ok);
    EXPECT_TRUE(ie.message.starts_with("禁用 Internet Explorer 失败: ")) << ie.message;
    EXPECT_NE(ie.message.find("740"), std::string::npos) << ie.message;
}

TEST(SlimmingFeatures, a_script_past_its_time_out_is_killed_and_reported) {
    auto machine = machine_from({{"commands", {{"powershell", {{"hang", true}}}}}});
    EXPECT_EQ(disable_hyper_v(*machine), (ActionResult{false, "禁用 Hyper-V 失败: 操作超时"}));
    EXPECT_EQ(uninstall_widgets(*machine), (ActionResult{false, "卸载小组件失败: 操作超时"}));
    // The virtual clock moved on by the time-outs: 300 s, then 180 s twice.
    EXPECT_DOUBLE_EQ(machine->clock().steady_seconds(), 660.0);
    auto missing = machine_from({{"commands", {{"powershell", {{"missing", true}}}}}});
    EXPECT_EQ(disable_hyper_v(*missing),
              (ActionResult{false, "禁用 Hyper-V 失败: [WinError 2] 系统找不到指定的文件。"}));
    auto other = make_sandbox();
    const ActionResult unknown = _powershell(*other, "Get-Date");
    EXPECT_FALSE(unknown.ok);
    EXPECT_EQ(unknown.message, "沙盒不模拟此 PowerShell 脚本: Get-Date");
}

TEST(SlimmingPackages, widgets_and_xbox_remove_what_exists_and_mark_it_deprovisioned) {
    const json profile = {
        {"packages",
         {"MicrosoftWindows.Client.WebExperience", "Microsoft.XboxApp", "Microsoft.GamingApp",
          "Microsoft.WindowsCalculator"}},
        {"services",
         {{"XblAuthManager", {{"start", "disabled"}}}, {"XboxGipSvc", {{"start", "auto"}}}}}};
    auto machine = machine_from(profile);
    EXPECT_EQ(uninstall_widgets(*machine),
              (ActionResult{true, "已卸载 Windows 小组件（WebExperience）。"}));
    EXPECT_EQ(uninstall_widgets(*machine),
              (ActionResult{true, "未找到小组件（WebExperience）包，可能已卸载。"}));
    EXPECT_EQ(uninstall_xbox(*machine),
              (ActionResult{
                  true,
                  "已卸载 Xbox "
                  "相关组件：Microsoft.XboxApp,Microsoft.GamingApp；相关服务已设为手动启动。"}));
    EXPECT_EQ(machine->machine().extras["packages"], json::array({"Microsoft.WindowsCalculator"}));
    const auto state = machine->machine();
    EXPECT_EQ(state.services[0].start, "demand");
    EXPECT_EQ(state.services[1].start, "demand");
    for (std::string_view family : kXboxDeprovision) {
        EXPECT_TRUE(read_registry_values(
            *machine,
            "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Appx\\AppxAllUserStore\\"
            "Deprovisioned\\" +
                std::string(family)))
            << family;
    }
    EXPECT_EQ(uninstall_xbox(*machine),
              (ActionResult{true, "未找到可卸载的 Xbox 应用包；相关服务已设为手动启动。"}));

    // A standard user would be told nothing was found and the services were changed.
    auto standard = machine_from(profile, true);
    EXPECT_EQ(
        uninstall_xbox(*standard),
        (ActionResult{false, "卸载 Xbox 相关组件失败: 权限不足，请以管理员身份运行后重试。"}));
    EXPECT_TRUE(commands_run(*standard).empty());
}

// Each package's own outcome: one Windows refuses to remove stays and makes the run a failure
// that names it, beside the packages that did go; a script that reports nothing is no success.
TEST(SlimmingPackages, report_each_packages_real_outcome) {
    const std::string refused = "部署失败，HRESULT: 0x80073CFA，删除失败。请与软件供应商联系。";
    const json stuck_widgets = {{"name", "MicrosoftWindows.Client.WebExperience"},
                                {"removable", false}};
    const json stuck_xbox = {{"name", "Microsoft.XboxApp"}, {"removable", false}};
    struct Case {
        const char* name;
        json profile;
        json packages_left;  // an array: one braced object would be that object under clang
        ActionResult (*tweak)(platform::Platform&);
        // Last: GCC 12 at -O2 and above takes the unwinding after a later member's throw for a
        // read of this one before it is built (maybe-uninitialized).
        ActionResult expected;
    };
    const Case cases[] = {
        {"widgets_refused",
         {{"packages", {stuck_widgets}}},
         json::array({stuck_widgets}),
         uninstall_widgets,
         {false, "卸载小组件失败: MicrosoftWindows.Client.WebExperience: " + refused}},
        {"xbox_partly_refused",
         {{"packages", {stuck_xbox, "Microsoft.GamingApp"}}},
         json::array({stuck_xbox}),
         uninstall_xbox,
         {false, "卸载 Xbox 相关组件失败: Microsoft.XboxApp: " + refused +
                     "；已卸载：Microsoft.GamingApp"}},
        {"widgets_script_silent",
         {{"packages", {"MicrosoftWindows.Client.WebExperience"}},
          {"commands", {{"powershell", {{"stdout", ""}}}}}},
         json::array({"MicrosoftWindows.Client.WebExperience"}),
         uninstall_widgets,
         {false, "卸载小组件失败: 未得到卸载结果"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto machine = machine_from(c.profile);
        EXPECT_EQ(c.tweak(*machine), c.expected);
        EXPECT_EQ(machine->machine().extras["packages"], c.packages_left);
    }
}

TEST(SlimmingWindowsUpdate, writes_policy_stops_services_clears_the_cache_and_walks_task_folders) {
    const json profile = {
        {"services",
         {{"BITS", {{"start", "auto"}, {"running", true}}},
          {"wuauserv", {{"start", "demand"}}},
          {"WaaSMedicSvc", {{"start", "demand"}, {"protected", true}}}}},
        {"tasks",
         {{"\\Microsoft\\Windows\\WindowsUpdate\\Scheduled Start", {{"enabled", true}}},
          {"\\Microsoft\\Windows\\UpdateOrchestrator\\Schedule Scan", {{"enabled", true}}},
          {"\\Microsoft\\Windows\\UpdateOrchestrator\\Reboot\\Sub", {{"enabled", true}}},
          {"\\Microsoft\\Windows\\Defrag\\ScheduledDefrag", {{"enabled", true}}}}},
        {"files",
         {{"C:\\Windows\\SoftwareDistribution\\Download\\a.cab", 1024},
          {"C:\\Windows\\SoftwareDistribution\\DataStore\\", 0}}}};
    auto machine = machine_from(profile);
    const std::string end = "）。警告：系统将不再自动获取安全更新。";
    EXPECT_EQ(disable_windows_update(*machine),
              (ActionResult{true,
                            "已禁用 Windows 更新（策略已写入；服务停用 2/4；计划任务处理约 3 项；"
                            "已清理 SoftwareDistribution" +
                                end}));
    EXPECT_EQ(machine->files().kind("C:\\Windows\\SoftwareDistribution"),
              platform::FileKind::missing);
    const auto state = machine->machine();
    EXPECT_FALSE(state.services[0].running);
    EXPECT_EQ(state.services[0].start, "disabled");
    EXPECT_EQ(state.services[2].start, "demand");
    EXPECT_FALSE(state.tasks[2].enabled);
    EXPECT_TRUE(state.tasks[3].enabled);
    // The folder already gone counts as cleaned.
    EXPECT_NE(disable_windows_update(*machine).message.find("；已清理 SoftwareDistribution"),
              std::string::npos);

    // A script that printed no count leaves the number, not a word, in its place.
    json silent = profile;
    silent["commands"] = {{"powershell", {{"stdout", ""}}}};
    EXPECT_NE(disable_windows_update(*machine_from(silent)).message.find("计划任务处理约 0 项；"),
              std::string::npos);

    auto standard = machine_from(profile, true);
    EXPECT_EQ(
        disable_windows_update(*standard),
        (ActionResult{false, "禁用 Windows 更新策略失败: 权限不足，请以管理员身份运行后重试。"}));
    EXPECT_TRUE(commands_run(*standard).empty());
}

TEST(SlimmingServices, prefetch_hibernation_and_update_channels) {
    auto machine = machine_from(
        {{"services",
          {{"SysMain", {{"start", "auto"}, {"running", true}}}, {"gupdate", {{"start", "auto"}}}}},
         {"power", {{"hibernate", true}}}});
    EXPECT_EQ(disable_prefetch(*machine),
              (ActionResult{true, "已停止并禁用预读取服务（SysMain / Prefetch）。"}));
    EXPECT_EQ(disable_hibernation(*machine),
              (ActionResult{true, "已关闭系统休眠（powercfg /h off）。"}));
    EXPECT_EQ(machine->machine().extras["power"]["hibernate"], false);
    EXPECT_EQ(disable_google_updates(*machine),
              (ActionResult{true, "已禁用 Google 自动更新（服务处理 1/2）。"}));
    EXPECT_EQ(disable_adobe_updates(*machine),
              (ActionResult{true, "已禁用 Adobe 自动更新（服务处理 0/2；计划任务已尝试禁用）。"}));

    auto bare = make_sandbox();
    const ActionResult prefetch = disable_prefetch(*bare);
    EXPECT_FALSE(prefetch.ok);
    EXPECT_EQ(prefetch.message,
              "禁用预读取服务失败: [SC] OpenService 失败 1060:\n\n指定的服务未安装。");
    EXPECT_EQ(commands_run(*bare),
              (std::vector<std::string>{"sc stop sysmain", "sc config sysmain start= disabled",
                                        "sc config SysMain start= disabled"}));
    auto standard = make_sandbox("{}", true);
    EXPECT_FALSE(disable_hibernation(*standard).ok);
    EXPECT_TRUE(disable_hibernation(*standard).message.starts_with("关闭休眠失败: "));
}

TEST(SlimmingExplorer, two_restarting_tweaks_in_one_burst_restart_explorer_once) {
    auto machine = make_sandbox();
    ExplorerRestarter restarter(*machine);
    EXPECT_EQ(disable_taskbar_widgets(*machine, restarter),
              (ActionResult{true, "已禁用任务栏资讯与小组件相关开关（已尝试刷新资源管理器）。"}));
    EXPECT_EQ(disable_notification_center(*machine, restarter),
              (ActionResult{true, "已禁用通知中心（已尝试刷新资源管理器）。"}));
    EXPECT_EQ(testing::runs_starting_with(*machine, "taskkill"), 1);
    machine->clock().sleep_for(std::chrono::seconds(2));
    disable_notification_center(*machine, restarter);
    EXPECT_EQ(testing::runs_starting_with(*machine, "taskkill"), 2);

    auto standard = make_sandbox("{}", true);
    ExplorerRestarter other(*standard);
    EXPECT_FALSE(disable_taskbar_widgets(*standard, other).ok);
    EXPECT_EQ(testing::runs_starting_with(*standard, "taskkill"), 0);
}

}  // namespace
}  // namespace pellucor
