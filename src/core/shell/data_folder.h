// The per-user data folder (%LOCALAPPDATA%\Pellucor): the histories, the registry backups and
// the change journal live there. Reached through the platform, so the sandbox keeps it inside
// its machine.
#pragma once

#include <string>

#include "platform/platform.h"
#include "platform/result.h"

namespace pellucor::core {

// The folder's Windows path, or an error when LOCALAPPDATA is not set. Nothing is created.
platform::Result<std::string> data_folder(platform::Platform& platform);

// The folder with its parents created when missing.
platform::Result<std::string> ensure_data_folder(platform::Platform& platform);

// `name` inside the data folder (a file or a subfolder); nothing is created.
platform::Result<std::string> data_path(platform::Platform& platform, const std::string& name);

}  // namespace pellucor::core
