// The system slimming catalogue: switching off or removing parts of Windows (updates, Edge
// extras, Widgets, Xbox apps, optional features, protections, update channels) through the
// registry, PowerShell, dism, powercfg, the service control tool and an Explorer restart.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/action_result.h"
#include "core/tweaks/shell_refresh.h"
#include "platform/platform.h"

namespace pellucor {

extern const std::array<std::string_view, 4> kUpdateServices;
extern const std::array<std::string_view, 6> kUpdateTaskPaths;
extern const std::array<std::string_view, 7> kXboxPackages;
extern const std::array<std::string_view, 5> kXboxDeprovision;
inline constexpr std::string_view kEdgePolicy = "HKLM\\SOFTWARE\\Policies\\Microsoft\\Edge";

// Runs a script in Windows PowerShell, hidden, waiting at most `timeout_s`; a script past its
// time-out is killed and reported as "操作超时".
ActionResult _powershell(platform::Platform& platform, const std::string& script,
                         double timeout_s = 180.0);

ActionResult disable_windows_update(platform::Platform& platform);
ActionResult debloat_edge(platform::Platform& platform);
ActionResult disable_store_app_updates(platform::Platform& platform);
ActionResult uninstall_widgets(platform::Platform& platform);
ActionResult disable_taskbar_widgets(platform::Platform& platform, ExplorerRestarter& restarter);
ActionResult disable_consumer_features(platform::Platform& platform);
ActionResult disable_hyper_v(platform::Platform& platform);
ActionResult disable_internet_explorer(platform::Platform& platform);
ActionResult disable_fax_and_scan(platform::Platform& platform);
ActionResult disable_windows_media_player(platform::Platform& platform);
ActionResult uninstall_xbox(platform::Platform& platform);
ActionResult disable_core_isolation(platform::Platform& platform);
ActionResult limit_defender_cpu_usage(platform::Platform& platform);
ActionResult set_ipv4_priority(platform::Platform& platform);
ActionResult disable_hags(platform::Platform& platform);
ActionResult disable_hibernation(platform::Platform& platform);
ActionResult disable_prefetch(platform::Platform& platform);
ActionResult extend_update_pause_limit(platform::Platform& platform);
ActionResult disable_activity_feed(platform::Platform& platform);
ActionResult disable_biometrics(platform::Platform& platform);
ActionResult disable_auto_map_downloads(platform::Platform& platform);
ActionResult disable_notification_center(platform::Platform& platform,
                                         ExplorerRestarter& restarter);
ActionResult disable_lock_screen_camera(platform::Platform& platform);
ActionResult disable_adobe_updates(platform::Platform& platform);
ActionResult disable_google_updates(platform::Platform& platform);
ActionResult disable_hardware_driver_updates(platform::Platform& platform);
ActionResult disable_updates_over_metered(platform::Platform& platform);
ActionResult disable_delivery_optimization(platform::Platform& platform);

}  // namespace pellucor
