// Reading every value of one registry key, for the command line and the settings readers.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace pellucor {

// The key's values in the registry's order; the registry's error when the key cannot be read.
// Throws std::invalid_argument for an unsupported root, as the write path does.
platform::Result<std::vector<platform::NamedRegValue>> read_registry_values(
    platform::Platform& platform, const std::string& path);

// One value of the key (names compare without regard to case); the registry's error otherwise.
platform::Result<platform::RegValue> read_registry_value(platform::Platform& platform,
                                                         const std::string& path,
                                                         const std::string& name);

}  // namespace pellucor
