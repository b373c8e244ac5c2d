#include "core/tweaks/optimize_run.h"

#include <algorithm>
#include <vector>

#include "core/tweaks/bloatware_optimize.h"
#include "core/tweaks/gpu_optimize.h"
#include "core/tweaks/privacy_optimize.h"
#include "core/tweaks/ux_optimize.h"
#include "core/tweaks/win32_priority.h"
#include "core/tweaks/winscript_optimize.h"

namespace pellucor {

namespace {

using platform::Platform;
using namespace gpu_optimize;

template <ActionResult (*Tweak)(Platform&)>
ActionResult on_machine(OptimizeContext& ctx) {
    return Tweak(ctx.tweak.platform);
}

template <ActionResult (*Tweak)(Platform&, ExplorerRestarter&)>
ActionResult with_restarter(OptimizeContext& ctx) {
    return Tweak(ctx.tweak.platform, ctx.tweak.restarter);
}

ActionResult adobe_hosts(OptimizeContext& ctx) {
    return disable_adobe_telemetry(ctx.tweak.platform, ctx.tweak.hosts_block);
}

ActionResult varno_plan(OptimizeContext& ctx) {
    return install_varno_power_plan(ctx.tweak.platform, ctx.power_plan);
}

constexpr std::uint32_t kDefaultWin32Priority = 38;

}  // namespace

const std::array<OptimizeStep, 69> OPTIMIZE_STEPS{{
    {"power_high", "set_high_performance_power", on_machine<set_high_performance_power>},
    {"flush_dns_cache", "flush_dns", on_machine<flush_dns>},
    {"multimedia_scheduler", "optimize_multimedia_scheduler",
     on_machine<optimize_multimedia_scheduler>},
    {"keyboard_latency", "optimize_keyboard_latency", on_machine<optimize_keyboard_latency>},
    {"disable_bg_apps", "disable_background_apps", on_machine<disable_background_apps>},
    {"svchost_split", "optimize_svchost_split", on_machine<optimize_svchost_split>},
    {"disable_a11y_hotkeys", "disable_accessibility_hotkeys",
     on_machine<disable_accessibility_hotkeys>},
    {"disable_telemetry", "disable_telemetry", on_machine<disable_telemetry>},
    {"disable_error_reporting", "disable_error_reporting", on_machine<disable_error_reporting>},
    {"disable_advertising", "disable_advertising_and_suggestions",
     on_machine<disable_advertising_and_suggestions>},
    {"disable_activity_history", "disable_activity_history", on_machine<disable_activity_history>},
    {"disable_location", "disable_location_and_sensors", on_machine<disable_location_and_sensors>},
    {"disable_autologger", "disable_autologger", on_machine<disable_autologger>},
    {"disable_cortana", "disable_cortana", on_machine<disable_cortana>},
    {"disable_copilot", "disable_copilot", on_machine<disable_copilot>},
    {"disable_content_delivery", "disable_content_delivery_manager",
     on_machine<disable_content_delivery_manager>},
    {"disable_nvidia_telemetry", "disable_nvidia_telemetry", on_machine<disable_nvidia_telemetry>},
    {"disable_vs_telemetry", "disable_visual_studio_telemetry",
     on_machine<disable_visual_studio_telemetry>},
    {"disable_wmp_telemetry", "disable_media_player_telemetry",
     on_machine<disable_media_player_telemetry>},
    {"disable_powershell_telemetry", "disable_powershell_telemetry",
     on_machine<disable_powershell_telemetry>},
    {"disable_ccleaner_telemetry", "disable_ccleaner_telemetry",
     on_machine<disable_ccleaner_telemetry>},
    {"disable_adobe_telemetry", "disable_adobe_telemetry", adobe_hosts},
    {"gpu_amd_ulps", "optimize_amd_disable_ulps", on_machine<optimize_amd_disable_ulps>},
    {"gpu_amd_power_gating", "optimize_amd_disable_power_gating",
     on_machine<optimize_amd_disable_power_gating>},
    {"gpu_amd_video_clock_gating", "optimize_amd_disable_video_clock_gating",
     on_machine<optimize_amd_disable_video_clock_gating>},
    {"gpu_amd_aspm", "optimize_amd_disable_aspm", on_machine<optimize_amd_disable_aspm>},
    {"gpu_nvidia_dynamic_pstate", "optimize_nvidia_disable_dynamic_pstate",
     on_machine<optimize_nvidia_disable_dynamic_pstate>},
    {"gpu_nvidia_async_pstates", "optimize_nvidia_disable_async_pstates",
     on_machine<optimize_nvidia_disable_async_pstates>},
    {"gpu_intel_async_flips", "optimize_intel_disable_async_flips",
     on_machine<optimize_intel_disable_async_flips>},
    {"gpu_intel_adaptive_vsync", "optimize_intel_disable_adaptive_vsync",
     on_machine<optimize_intel_disable_adaptive_vsync>},
    {"power_disable_hibernate", "disable_hibernate_and_fast_startup",
     on_machine<disable_hibernate_and_fast_startup>},
    {"power_disable_usb_saving", "disable_usb_power_saving", on_machine<disable_usb_power_saving>},
    {"power_install_plan", "install_varno_power_plan", varno_plan},
    {"power_install_varno_intel", "install_varno_oc_intel_power_plan",
     on_machine<install_varno_oc_intel_power_plan>},
    {"power_install_varno_amd", "install_varno_oc_amd_power_plan",
     on_machine<install_varno_oc_amd_power_plan>},
    {"power_disable_saving", "disable_power_saving", on_machine<disable_power_saving>},
    {"bloatware_block_preinstall", "disable_preinstalled_apps",
     on_machine<disable_preinstalled_apps>},
    {"bloatware_configure_services", "configure_windows_services",
     on_machine<configure_windows_services>},
    {"ux_speed_explorer", "speed_up_explorer_and_menus", on_machine<speed_up_explorer_and_menus>},
    {"ux_disable_visual", "disable_visual_effects", on_machine<disable_visual_effects>},
    {"ux_disable_start_search", "disable_start_menu_web_search",
     on_machine<disable_start_menu_web_search>},
    {"ws_disable_windows_update", "disable_windows_update", on_machine<disable_windows_update>},
    {"ws_debloat_edge", "debloat_edge", on_machine<debloat_edge>},
    {"ws_disable_store_updates", "disable_store_app_updates",
     on_machine<disable_store_app_updates>},
    {"ws_uninstall_widgets", "uninstall_widgets", on_machine<uninstall_widgets>},
    {"ws_disable_taskbar_widgets", "disable_taskbar_widgets",
     with_restarter<disable_taskbar_widgets>},
    {"ws_disable_consumer_features", "disable_consumer_features",
     on_machine<disable_consumer_features>},
    {"ws_disable_hyper_v", "disable_hyper_v", on_machine<disable_hyper_v>},
    {"ws_disable_ie", "disable_internet_explorer", on_machine<disable_internet_explorer>},
    {"ws_disable_fax", "disable_fax_and_scan", on_machine<disable_fax_and_scan>},
    {"ws_disable_media_player", "disable_windows_media_player",
     on_machine<disable_windows_media_player>},
    {"ws_uninstall_xbox", "uninstall_xbox", on_machine<uninstall_xbox>},
    {"ws_disable_core_isolation", "disable_core_isolation", on_machine<disable_core_isolation>},
    {"ws_limit_defender_cpu", "limit_defender_cpu_usage", on_machine<limit_defender_cpu_usage>},
    {"ws_set_ipv4_priority", "set_ipv4_priority", on_machine<set_ipv4_priority>},
    {"ws_disable_hags", "disable_hags", on_machine<disable_hags>},
    {"ws_disable_hibernation", "disable_hibernation", on_machine<disable_hibernation>},
    {"ws_disable_prefetch", "disable_prefetch", on_machine<disable_prefetch>},
    {"ws_extend_update_pause", "extend_update_pause_limit", on_machine<extend_update_pause_limit>},
    {"ws_disable_activity_feed", "disable_activity_feed", on_machine<disable_activity_feed>},
    {"ws_disable_biometrics", "disable_biometrics", on_machine<disable_biometrics>},
    {"ws_disable_auto_map", "disable_auto_map_downloads", on_machine<disable_auto_map_downloads>},
    {"ws_disable_notification_center", "disable_notification_center",
     with_restarter<disable_notification_center>},
    {"ws_disable_lock_camera", "disable_lock_screen_camera",
     on_machine<disable_lock_screen_camera>},
    {"ws_disable_adobe_updates", "disable_adobe_updates", on_machine<disable_adobe_updates>},
    {"ws_disable_google_updates", "disable_google_updates", on_machine<disable_google_updates>},
    {"ws_disable_hw_driver_updates", "disable_hardware_driver_updates",
     on_machine<disable_hardware_driver_updates>},
    {"ws_disable_metered_updates", "disable_updates_over_metered",
     on_machine<disable_updates_over_metered>},
    {"ws_disable_delivery_opt", "disable_delivery_optimization",
     on_machine<disable_delivery_optimization>},
}};

bool is_runner_flag(std::string_view flag) {
    if (flag == kFlagCheckStartup || flag == kFlagCheckVisual || flag == kFlagForegroundCpu)
        return true;
    return std::any_of(OPTIMIZE_STEPS.begin(), OPTIMIZE_STEPS.end(),
                       [&](const OptimizeStep& step) { return step.flag == flag; });
}

OptimizeResult run_optimizations(OptimizeContext& ctx, const OptionMap& flags,
                                 std::optional<std::int64_t> win32_priority_value,
                                 const ProgressCallback& on_progress) {
    const auto is_set = [&](std::string_view flag) {
        const auto it = flags.find(flag);
        return it != flags.end() && it->second;
    };
    OptimizeResult result;
    const auto report = [&](const ActionResult& outcome) {
        (outcome.ok ? result.messages : result.errors).push_back(outcome.message);
        if (on_progress)
            on_progress(outcome.ok, outcome.message);
    };
    for (std::size_t i = 0; i < OPTIMIZE_STEPS.size(); ++i) {
        if (i == 2 && is_set(kFlagForegroundCpu)) {
            const std::int64_t value = static_cast<std::int64_t>(
                static_cast<std::uint32_t>(win32_priority_value.value_or(kDefaultWin32Priority)));
            report(apply_win32_priority_separation(ctx.tweak.platform, value));
        }
        const OptimizeStep& step = OPTIMIZE_STEPS[i];
        if (is_set(step.flag))
            report(step.run(ctx));
    }
    if (is_set(kFlagCheckStartup))
        report({true, startup_hint(ctx.tweak.platform)});
    if (is_set(kFlagCheckVisual))
        report({true, visual_effects_hint()});
    if (result.messages.empty() && result.errors.empty())
        result.errors.emplace_back(kNothingSelectedText);
    return result;
}

}  // namespace pellucor
