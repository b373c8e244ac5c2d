// The optimization run: its fixed step table, the Win32 priority step, the hints, the empty
// selection and the progress reported as each outcome is known.
#include "core/tweaks/optimize_run.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/tweaks/registry_query.h"
#include "core/tweaks/win32_priority.h"
#include "support/sandbox_fixture.h"

namespace pellucor {
namespace {

using testing::make_sandbox;

// Flag and operation of every step, in run order.
constexpr const char* kStepTable = R"(
power_high set_high_performance_power
flush_dns_cache flush_dns
multimedia_scheduler optimize_multimedia_scheduler
keyboard_latency optimize_keyboard_latency
disable_bg_apps disable_background_apps
svchost_split optimize_svchost_split
disable_a11y_hotkeys disable_accessibility_hotkeys
disable_telemetry disable_telemetry
disable_error_reporting disable_error_reporting
disable_advertising disable_advertising_and_suggestions
disable_activity_history disable_activity_history
disable_location disable_location_and_sensors
disable_autologger disable_autologger
disable_cortana disable_cortana
disable_copilot disable_copilot
disable_content_delivery disable_content_delivery_manager
disable_nvidia_telemetry disable_nvidia_telemetry
disable_vs_telemetry disable_visual_studio_telemetry
disable_wmp_telemetry disable_media_player_telemetry
disable_powershell_telemetry disable_powershell_telemetry
disable_ccleaner_telemetry disable_ccleaner_telemetry
disable_adobe_telemetry disable_adobe_telemetry
gpu_amd_ulps optimize_amd_disable_ulps
gpu_amd_power_gating optimize_amd_disable_power_gating
gpu_amd_video_clock_gating optimize_amd_disable_video_clock_gating
gpu_amd_aspm optimize_amd_disable_aspm
gpu_nvidia_dynamic_pstate optimize_nvidia_disable_dynamic_pstate
gpu_nvidia_async_pstates optimize_nvidia_disable_async_pstates
gpu_intel_async_flips optimize_intel_disable_async_flips
gpu_intel_adaptive_vsync optimize_intel_disable_adaptive_vsync
power_disable_hibernate disable_hibernate_and_fast_startup
power_disable_usb_saving disable_usb_power_saving
power_install_plan install_varno_power_plan
power_install_varno_intel install_varno_oc_intel_power_plan
power_install_varno_amd install_varno_oc_amd_power_plan
power_disable_saving disable_power_saving
bloatware_block_preinstall disable_preinstalled_apps
bloatware_configure_services configure_windows_services
ux_speed_explorer speed_up_explorer_and_menus
ux_disable_visual disable_visual_effects
ux_disable_start_search disable_start_menu_web_search
ws_disable_windows_update disable_windows_update
ws_debloat_edge debloat_edge
ws_disable_store_updates disable_store_app_updates
ws_uninstall_widgets uninstall_widgets
ws_disable_taskbar_widgets disable_taskbar_widgets
ws_disable_consumer_features disable_consumer_features
ws_disable_hyper_v disable_hyper_v
ws_disable_ie disable_internet_explorer
ws_disable_fax disable_fax_and_scan
ws_disable_media_player disable_windows_media_player
ws_uninstall_xbox uninstall_xbox
ws_disable_core_isolation disable_core_isolation
ws_limit_defender_cpu limit_defender_cpu_usage
ws_set_ipv4_priority set_ipv4_priority
ws_disable_hags disable_hags
ws_disable_hibernation disable_hibernation
ws_disable_prefetch disable_prefetch
ws_extend_update_pause extend_update_pause_limit
ws_disable_activity_feed disable_activity_feed
ws_disable_biometrics disable_biometrics
ws_disable_auto_map disable_auto_map_downloads
ws_disable_notification_center disable_notification_center
ws_disable_lock_camera disable_lock_screen_camera
ws_disable_adobe_updates disable_adobe_updates
ws_disable_google_updates disable_google_updates
ws_disable_hw_driver_updates disable_hardware_driver_updates
ws_disable_metered_updates disable_updates_over_metered
ws_disable_delivery_opt disable_delivery_optimization
)";

TEST(OptimizeRun, step_table_keeps_its_flags_and_operations_in_order) {
    std::istringstream rows(kStepTable);
    std::string flag, operation;
    std::size_t i = 0;
    while (rows >> flag >> operation) {
        ASSERT_LT(i, OPTIMIZE_STEPS.size());
        EXPECT_EQ(OPTIMIZE_STEPS[i].flag, flag) << i;
        EXPECT_EQ(OPTIMIZE_STEPS[i].operation, operation) << i;
        EXPECT_TRUE(is_runner_flag(flag));
        ++i;
    }
    EXPECT_EQ(i, OPTIMIZE_STEPS.size());
    EXPECT_TRUE(is_runner_flag("foreground_cpu"));
    EXPECT_TRUE(is_runner_flag("check_visual"));
    EXPECT_FALSE(is_runner_flag("win32_priority_value"));
    EXPECT_FALSE(is_runner_flag("disable_everything"));
}

// The machine and what the steps need beside it.
struct Runner {
    std::unique_ptr<sandbox::SandboxPlatform> machine;
    ExplorerRestarter restarter;
    TweakContext tweak;
    OptimizeContext ctx;
    std::vector<std::pair<bool, std::string>> reported;

    explicit Runner(bool standard_user = false)
        : machine(make_sandbox("{}", standard_user)),
          restarter(*machine),
          tweak{*machine, restarter, {}},
          ctx{tweak, {}} {}

    OptimizeResult operator()(const OptionMap& flags,
                              std::optional<std::int64_t> priority = std::nullopt) {
        return run_optimizations(ctx, flags, priority, [this](bool ok, const std::string& m) {
            reported.emplace_back(ok, m);
        });
    }
};

std::optional<std::uint64_t> stored_priority_number(platform::Platform& machine) {
    auto value = read_registry_value(machine, std::string(PRIORITY_REG_PATH),
                                     std::string(PRIORITY_VALUE_NAME));
    if (!value)
        return std::nullopt;
    return value->number;
}

TEST(OptimizeRun, win32_priority_runs_third_after_power_and_dns) {
    Runner run;
    const OptimizeResult result = run({{"multimedia_scheduler", true},
                                       {"foreground_cpu", true},
                                       {"flush_dns_cache", true},
                                       {"power_high", true}});
    // The same operations called one by one on a second machine give the expected lines.
    auto twin = make_sandbox();
    const std::vector<ActionResult> steps = {set_high_performance_power(*twin), flush_dns(*twin),
                                             apply_win32_priority_separation(*twin, 38),
                                             optimize_multimedia_scheduler(*twin)};
    std::vector<std::pair<bool, std::string>> expected;
    for (const ActionResult& step : steps)
        expected.emplace_back(step.ok, step.message);
    EXPECT_EQ(run.reported, expected);
    EXPECT_EQ(result.messages.size() + result.errors.size(), 4u);
    EXPECT_EQ(stored_priority_number(*run.machine), 38u);
}

TEST(OptimizeRun, win32_priority_value_is_cut_to_32_bits_and_needs_its_flag) {
    Runner with_flag;
    with_flag({{"foreground_cpu", true}}, -1);
    EXPECT_EQ(stored_priority_number(*with_flag.machine), 0xFFFFFFFFu);

    Runner without_flag;
    const OptimizeResult result = without_flag({{"foreground_cpu", false}}, 0x28);
    EXPECT_FALSE(stored_priority_number(*without_flag.machine));
    EXPECT_EQ(result.errors, std::vector<std::string>{"请至少勾选一项优化。"});
}

TEST(OptimizeRun, a_failing_step_is_listed_and_the_later_steps_still_run) {
    Runner run(/*standard_user=*/true);
    const OptimizeResult result = run(
        {{"flush_dns_cache", true}, {"multimedia_scheduler", true}, {"keyboard_latency", true}});
    ASSERT_EQ(result.errors.size(), 2u);  // ipconfig and HKLM need an administrator
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_EQ(result.messages[0], optimize_keyboard_latency(*make_sandbox("{}", true)).message);
    EXPECT_FALSE(result.ok());
    const std::vector<std::pair<bool, std::string>> in_order = {
        {false, result.errors[0]}, {false, result.errors[1]}, {true, result.messages[0]}};
    EXPECT_EQ(run.reported, in_order);
}

TEST(OptimizeRun, hints_come_last_whatever_else_is_chosen) {
    Runner run;
    const OptimizeResult result = run({{"check_visual", true},
                                       {"ws_disable_delivery_opt", true},
                                       {"check_startup", true},
                                       {"keyboard_latency", true}});
    ASSERT_EQ(result.messages.size() + result.errors.size(), 4u);
    ASSERT_EQ(run.reported.size(), 4u);
    EXPECT_EQ(run.reported[2], std::make_pair(true, startup_hint(*run.machine)));
    EXPECT_EQ(run.reported[3], std::make_pair(true, visual_effects_hint()));
}

TEST(OptimizeRun, only_the_hints_change_nothing) {
    Runner run;
    const std::size_t before = run.machine->journal().size();
    const OptimizeResult result = run({{"check_startup", true}, {"check_visual", true}});
    EXPECT_EQ(result.messages.size(), 2u);
    EXPECT_TRUE(result.ok());
    for (std::size_t i = before; i < run.machine->journal().size(); ++i)
        EXPECT_NE(run.machine->journal()[i].value("op", ""), "reg.set_value");
}

TEST(OptimizeRun, nothing_selected_is_one_error_that_is_not_reported_as_progress) {
    Runner run;
    const OptimizeResult result = run({{"power_high", false}});
    EXPECT_TRUE(result.messages.empty());
    EXPECT_EQ(result.errors, std::vector<std::string>{"请至少勾选一项优化。"});
    EXPECT_FALSE(result.ok());
    EXPECT_TRUE(run.reported.empty());
}

}  // namespace
}  // namespace pellucor
