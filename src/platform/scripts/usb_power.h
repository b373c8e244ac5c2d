// The USB root hubs' power saving (root\wmi MSPower_DeviceEnable): read it, and switch it off.
#pragma once

#include <string_view>

namespace pellucor::platform::scripts {

// Prints the hubs' InstanceName and Enable as JSON (one object or a list), nothing when none.
inline constexpr std::string_view kCaptureUsbPower =
    "\n$states = Get-CimInstance -Namespace root\\wmi -ClassName MSPower_DeviceEnable "
    "-ErrorAction SilentlyContinue |\n"
    "    Where-Object { $_.InstanceName -match 'USB\\\\ROOT' } |\n"
    "    Select-Object InstanceName, Enable\n"
    "if ($states) { $states | ConvertTo-Json -Compress }\n";

inline constexpr std::string_view kDisableUsbPower =
    "\n$devices = Get-CimInstance -Namespace root\\wmi -ClassName MSPower_DeviceEnable "
    "-ErrorAction SilentlyContinue |\n"
    "    Where-Object { $_.InstanceName -match 'USB\\\\ROOT' }\n"
    "foreach ($d in $devices) {\n"
    "    if ($d.Enable -ne $false) {\n"
    "        Set-CimInstance -CimInstance $d -Property @{ Enable = $false } | Out-Null\n"
    "    }\n"
    "}\n";

}  // namespace pellucor::platform::scripts
