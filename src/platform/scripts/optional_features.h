// Switching off an optional Windows feature; the hole takes the feature's name.
#pragma once

#include <string_view>

namespace pellucor::platform::scripts {

// Prints OK, or MISSING when the system does not have the feature (0x800f080c).
inline constexpr std::string_view kDisableOptionalFeature =
    "try {   Disable-WindowsOptionalFeature -FeatureName '%%'     -Online -NoRestart "
    "-ErrorAction Stop | Out-Null;   'OK' } catch {   if ($_.Exception.Message -match "
    "'0x800f080c|not (present|found)|找不到') {     'MISSING'   } else {     throw $_   } }";

}  // namespace pellucor::platform::scripts
