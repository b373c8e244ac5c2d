// The real Windows backend: every platform facility implemented with the Win32 API.
// Chosen at start by Windows builds; its contract tests also run under Wine.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace pellucor::platform {

std::unique_ptr<Platform> make_win32_platform();

}  // namespace pellucor::platform
