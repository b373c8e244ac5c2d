// Administrator rights of the running program: the check behind the header badge and the status
// line, and the elevated restart that the main window keeps as its elevation callback.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace pellucor::core {

// The switch that turns the elevated restart off.
inline constexpr std::string_view NO_ELEVATE_SWITCH = "--no-elevate";

// True when the process runs with administrator rights; a failing check counts as false.
bool is_admin(platform::Platform& platform);

// The parameter text for the elevated instance, built from the program's arguments after its
// name except --no-elevate, quoted by the Windows rules the command runner uses, so the new
// instance reads back exactly the same arguments (blanks, quotes, trailing backslashes). No
// arguments give an empty text, that is no parameters at all.
std::string elevation_parameters(const std::vector<std::string>& args);

// Starts an elevated second instance through the shell's "runas". True means the request was
// set off and the caller should end; false when already elevated, when --no-elevate is among
// `args`, or when the shell refused or the user declined.
bool request_admin_restart(platform::Platform& platform, const std::vector<std::string>& args);

// True when a failure message says the process lacked administrator rights: the program's own
// permission texts and Windows' "access denied" in Chinese and English.
bool failed_for_lack_of_rights(std::string_view message);

}  // namespace pellucor::core
