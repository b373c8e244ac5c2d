// The security and privacy catalogue: combined tweaks (registry values, deletes, services and
// scheduled tasks applied by one routine), the PowerShell telemetry switch and the hosts-file
// block of Adobe telemetry hosts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/action_result.h"
#include "core/shell/settings.h"
#include "core/tweaks/optimize.h"
#include "platform/platform.h"

namespace pellucor {

// One combined tweak: its label, the values it writes and deletes, and the services and
// scheduled tasks it disables, each list in order.
struct ComboTweak {
    std::string_view label;
    std::vector<RegEntry> entries;
    std::vector<RegDeleteEntry> deletes = {};
    std::vector<std::string> services = {};
    std::vector<std::string> tasks = {};
};

// Writes the entries (a failure ends the tweak: "{label} 失败: {err}"), deletes the deletes,
// disables the services and tasks, and reports what it did; failed services and tasks only
// show in the counts.
ActionResult _apply_combo(platform::Platform& platform, const ComboTweak& tweak);

ActionResult disable_telemetry(platform::Platform& platform);
ActionResult disable_error_reporting(platform::Platform& platform);
ActionResult disable_advertising_and_suggestions(platform::Platform& platform);
ActionResult disable_activity_history(platform::Platform& platform);
ActionResult disable_location_and_sensors(platform::Platform& platform);
ActionResult disable_autologger(platform::Platform& platform);
ActionResult disable_cortana(platform::Platform& platform);
ActionResult disable_copilot(platform::Platform& platform);
ActionResult disable_content_delivery_manager(platform::Platform& platform);
ActionResult disable_nvidia_telemetry(platform::Platform& platform);
ActionResult disable_visual_studio_telemetry(platform::Platform& platform);
ActionResult disable_media_player_telemetry(platform::Platform& platform);
ActionResult disable_powershell_telemetry(platform::Platform& platform);
ActionResult disable_ccleaner_telemetry(platform::Platform& platform);

// Where the Adobe tweak's host names and online block list come from (installation settings).
struct HostsBlockSettings {
    std::string server = std::string(core::DEFAULT_HOSTS_BLOCK_LIST_SERVER);
    std::vector<std::string> adobe_hosts = core::default_adobe_telemetry_hosts();

    static HostsBlockSettings from(const core::IniDocument& settings);
};

// The built-in hosts lines: "0.0.0.0 {host}" for each configured Adobe host.
std::vector<std::string> _adobe_telemetry_hosts(const HostsBlockSettings& settings);

// The hosts lines an online block list gives: each line that begins with "0.0.0.0" or
// "127.0.0.1" and a blank or tab, read as that address and the host names after it up to a
// "#" comment, becomes one "{address} {name}" line per name. Names that are not host names are
// left out and counted; other lines say nothing and are passed over.
struct BlockList {
    std::vector<std::string> lines;
    std::size_t left_out = 0;
};
BlockList block_list_lines(std::string_view body);

// Appends the Adobe telemetry hosts (built-in, plus the online list when it can be fetched)
// that the hosts file lacks, under a marker line.
ActionResult disable_adobe_telemetry(platform::Platform& platform,
                                     const HostsBlockSettings& settings);

}  // namespace pellucor
