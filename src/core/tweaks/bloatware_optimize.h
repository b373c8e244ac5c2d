// Pre-installed software: stopping OEM and suggested app installs, and the start types of 239
// Windows services from one fixed table.
#pragma once

#include <array>
#include <string_view>

#include "core/action_result.h"
#include "platform/platform.h"

namespace pellucor {

struct ServiceStartRow {
    std::string_view service;
    std::string_view start;  // "disabled", "demand", "auto" or "delayed-auto"
};

// In code-point order of the service names, the order the tweak walks it.
extern const std::array<ServiceStartRow, 239> kServiceTuning;

ActionResult disable_preinstalled_apps(platform::Platform& platform);

// Sets every row's start type; services the machine lacks are counted as skipped. Fails only
// when no row could be changed.
ActionResult configure_windows_services(platform::Platform& platform);

}  // namespace pellucor
