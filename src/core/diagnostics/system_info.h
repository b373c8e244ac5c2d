// The overview the home page shows in its information panels, the size formatting it uses,
// and a plain-text report of the overview. Never fails: what cannot be read shows "不可用".
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace pellucor {

inline constexpr const char* UNAVAILABLE = "不可用";

// {"os", "cpu", "memory", "disks", "uptime", "boot_time", "network", "generated_at"}. With
// `include_cpu_sample` the CPU load since the previous reading (without waiting), else 0.0.
nlohmann::ordered_json get_overview(platform::Platform& platform, bool include_cpu_sample = true);

// The product name as the user knows it. Windows 11 keeps "Windows 10" in the registry's
// ProductName, so a build of 22000 or later names itself "Windows 11" instead; an unparsable
// build leaves the name as it is.
std::string windows_product_name(const std::string& product, const std::string& build);

// "1023 字节", "1.50 KB", "1.00 GB", "1024.00 TB"; "不可用" for a value that is not a number.
std::string format_bytes(const nlohmann::ordered_json& value);

// The text report of `overview`; a fresh overview when none (or an empty one) is given.
std::string overview_as_text(platform::Platform& platform,
                             const std::optional<nlohmann::ordered_json>& overview = std::nullopt);

}  // namespace pellucor
