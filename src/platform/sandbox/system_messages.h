// The system's message texts for the Windows error numbers the sandbox produces, in the
// simulated machine's language.
#pragma once

#include <string>

#include "platform/result.h"

namespace pellucor::sandbox {

std::string system_message(int code, bool chinese);
platform::SysError sys_error(int code, bool chinese);

}  // namespace pellucor::sandbox
