// Scheduled tasks by folder.
#pragma once

#include <string_view>

namespace pellucor::platform::scripts {

// Disables every task under the folders; the hole takes a quoted list ('\A\','\B\'). Prints
// how many tasks it met.
inline constexpr std::string_view kDisableTasksInFolders =
    "$paths = @(%%); $n = 0; foreach ($path in $paths) { Get-ScheduledTask -TaskPath "
    "\"$path*\" -ErrorAction SilentlyContinue | ForEach-Object { Disable-ScheduledTask "
    "-InputObject $_ -ErrorAction SilentlyContinue | Out-Null; $n++ } }; \"$n\"";

}  // namespace pellucor::platform::scripts
