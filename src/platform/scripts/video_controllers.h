// The display adapters (Win32_VideoController).
#pragma once

#include <string_view>

namespace pellucor::platform::scripts {

// Prints the adapters' fields as JSON (one object or a list); the hole takes the field list
// ("Name, DeviceID").
inline constexpr std::string_view kVideoControllers =
    "Get-CimInstance Win32_VideoController | Select-Object %% | ConvertTo-Json -Compress";

}  // namespace pellucor::platform::scripts
