// What powercfg /import takes: a power scheme file is a registry hive, which begins with
// "regf". The engine checks a downloaded file with it before handing it over, and the sandbox's
// powercfg refuses anything else the way Windows does.
#pragma once

#include <string_view>

namespace pellucor::platform::scripts {

inline constexpr std::string_view kHiveSignature = "regf";

inline bool is_registry_hive(std::string_view bytes) {
    return bytes.starts_with(kHiveSignature);
}

}  // namespace pellucor::platform::scripts
