#include "core/tweak_catalogue.h"

#include <algorithm>
#include <array>

#include "core/optimize.h"
#include "core/privacy_optimize.h"
#include "core/win32_priority.h"

namespace pellucor {

namespace {

using platform::Platform;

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
