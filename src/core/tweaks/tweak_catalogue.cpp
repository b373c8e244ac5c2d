#include "core/tweaks/tweak_catalogue.h"

#include <algorithm>
#include <array>

#include "core/tweaks/bloatware_optimize.h"
#include "core/tweaks/gpu_optimize.h"
#include "core/tweaks/optimize.h"
#include "core/tweaks/privacy_optimize.h"
#include "core/tweaks/ux_optimize.h"
#include "core/tweaks/win32_priority.h"
#include "core/tweaks/winscript_optimize.h"

namespace pellucor {

namespace {

using platform::Platform;
using namespace gpu_optimize;

template <ActionResult (*Tweak)(Platform&)>
TweakOutcome on_machine(TweakContext& ctx) {
    return Tweak(ctx.platform);
}

template <ActionResult (*Tweak)(Platform&, ExplorerRestarter&)>
TweakOutcome with_restarter(TweakContext& ctx) {
    return Tweak(ctx.platform, ctx.restarter);
}

TweakOutcome count_startup(TweakContext& ctx) {
    return count_startup_items(ctx.platform);
}
TweakOutcome startup_advice(TweakContext& ctx) {
    return startup_hint(ctx.platform);
}
TweakOutcome visual_advice(TweakContext&) {
    return visual_effects_hint();
}
TweakOutcome gpu_summary(TweakContext& ctx) {
    return gpu_detection_summary(ctx.platform);
}
TweakOutcome adobe_hosts(TweakContext& ctx) {
    return disable_adobe_telemetry(ctx.platform, ctx.hosts_block);
}

constexpr std::array kOperations = std::to_array<TweakOperation>({
    // core performance and maintenance
    {"flush_dns", on_machine<flush_dns>},
    {"count_startup_items", count_startup},
    {"startup_hint", startup_advice},
    {"visual_effects_hint", visual_advice},
    {"optimize_foreground_cpu_priority", on_machine<optimize_foreground_cpu_priority>},
    {"optimize_multimedia_scheduler", on_machine<optimize_multimedia_scheduler>},
    {"optimize_keyboard_latency", on_machine<optimize_keyboard_latency>},
    {"optimize_system_latency", on_machine<optimize_system_latency>},
    {"restore_system_latency_defaults", on_machine<restore_system_latency_defaults>},
    {"disable_background_apps", on_machine<disable_background_apps>},
    {"optimize_svchost_split", on_machine<optimize_svchost_split>},
    {"disable_accessibility_hotkeys", on_machine<disable_accessibility_hotkeys>},
    {"restore_win32_priority_default", on_machine<restore_win32_priority_default>},
    // privacy
    {"disable_telemetry", on_machine<disable_telemetry>},
    {"disable_error_reporting", on_machine<disable_error_reporting>},
    {"disable_advertising_and_suggestions", on_machine<disable_advertising_and_suggestions>},
    {"disable_activity_history", on_machine<disable_activity_history>},
    {"disable_location_and_sensors", on_machine<disable_location_and_sensors>},
    {"disable_autologger", on_machine<disable_autologger>},
    {"disable_cortana", on_machine<disable_cortana>},
    {"disable_copilot", on_machine<disable_copilot>},
    {"disable_content_delivery_manager", on_machine<disable_content_delivery_manager>},
    {"disable_nvidia_telemetry", on_machine<disable_nvidia_telemetry>},
    {"disable_visual_studio_telemetry", on_machine<disable_visual_studio_telemetry>},
    {"disable_media_player_telemetry", on_machine<disable_media_player_telemetry>},
    {"disable_powershell_telemetry", on_machine<disable_powershell_telemetry>},
    {"disable_ccleaner_telemetry", on_machine<disable_ccleaner_telemetry>},
    {"disable_adobe_telemetry", adobe_hosts},
    // experience and services
    {"speed_up_explorer_and_menus", on_machine<speed_up_explorer_and_menus>},
    {"disable_visual_effects", on_machine<disable_visual_effects>},
    {"disable_start_menu_web_search", on_machine<disable_start_menu_web_search>},
    {"disable_preinstalled_apps", on_machine<disable_preinstalled_apps>},
    {"configure_windows_services", on_machine<configure_windows_services>},
    // graphics drivers
    {"gpu_detection_summary", gpu_summary},
    {"optimize_amd_disable_ulps", on_machine<optimize_amd_disable_ulps>},
    {"optimize_amd_disable_power_gating", on_machine<optimize_amd_disable_power_gating>},
    {"optimize_amd_disable_video_clock_gating",
     on_machine<optimize_amd_disable_video_clock_gating>},
    {"optimize_amd_disable_aspm", on_machine<optimize_amd_disable_aspm>},
    {"optimize_nvidia_disable_dynamic_pstate", on_machine<optimize_nvidia_disable_dynamic_pstate>},
    {"optimize_nvidia_disable_async_pstates", on_machine<optimize_nvidia_disable_async_pstates>},
    {"optimize_intel_disable_async_flips", on_machine<optimize_intel_disable_async_flips>},
    {"optimize_intel_disable_adaptive_vsync", on_machine<optimize_intel_disable_adaptive_vsync>},
    // system slimming
    {"disable_windows_update", on_machine<disable_windows_update>},
    {"debloat_edge", on_machine<debloat_edge>},
    {"disable_store_app_updates", on_machine<disable_store_app_updates>},
    {"uninstall_widgets", on_machine<uninstall_widgets>},
    {"disable_taskbar_widgets", with_restarter<disable_taskbar_widgets>},
    {"disable_consumer_features", on_machine<disable_consumer_features>},
    {"disable_hyper_v", on_machine<disable_hyper_v>},
    {"disable_internet_explorer", on_machine<disable_internet_explorer>},
    {"disable_fax_and_scan", on_machine<disable_fax_and_scan>},
    {"disable_windows_media_player", on_machine<disable_windows_media_player>},
    {"uninstall_xbox", on_machine<uninstall_xbox>},
    {"disable_core_isolation", on_machine<disable_core_isolation>},
    {"limit_defender_cpu_usage", on_machine<limit_defender_cpu_usage>},
    {"set_ipv4_priority", on_machine<set_ipv4_priority>},
    {"disable_hags", on_machine<disable_hags>},
    {"disable_hibernation", on_machine<disable_hibernation>},
    {"disable_prefetch", on_machine<disable_prefetch>},
    {"extend_update_pause_limit", on_machine<extend_update_pause_limit>},
    {"disable_activity_feed", on_machine<disable_activity_feed>},
    {"disable_biometrics", on_machine<disable_biometrics>},
    {"disable_auto_map_downloads", on_machine<disable_auto_map_downloads>},
    {"disable_notification_center", with_restarter<disable_notification_center>},
    {"disable_lock_screen_camera", on_machine<disable_lock_screen_camera>},
    {"disable_adobe_updates", on_machine<disable_adobe_updates>},
    {"disable_google_updates", on_machine<disable_google_updates>},
    {"disable_hardware_driver_updates", on_machine<disable_hardware_driver_updates>},
    {"disable_updates_over_metered", on_machine<disable_updates_over_metered>},
    {"disable_delivery_optimization", on_machine<disable_delivery_optimization>},
});

}  // namespace

std::span<const TweakOperation> tweak_operations() {
    return kOperations;
}

const TweakOperation* find_tweak(std::string_view name) {
    const auto it = std::find_if(kOperations.begin(), kOperations.end(),
                                 [&](const TweakOperation& op) { return op.name == name; });
    return it == kOperations.end() ? nullptr : &*it;
}

}  // namespace pellucor
