// Recent critical, error and warning events of one Windows event log, read through a
// PowerShell query and returned as one-line entries with a summary.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace pellucor {

struct SystemLogSource {
    std::string_view id;     // the log name Windows knows
    std::string_view label;  // how the program names it
};

// The only logs that can be queried, in order.
inline constexpr std::array<SystemLogSource, 3> SYSTEM_LOG_SOURCES = {{
    {"System", "系统"},
    {"Application", "应用程序"},
    {"Setup", "安装"},
}};

inline constexpr int LEVEL_CRITICAL = 1;
inline constexpr int LEVEL_ERROR = 2;
inline constexpr int LEVEL_WARNING = 3;

struct SystemLogEntry {
    std::string time;  // local time as the script writes it, "yyyy-MM-dd HH:mm:ss"
    int event_id = 0;
    std::string level;  // Windows' display name of the level, or its number
    std::string source;
    std::string message;  // on one line

    bool operator==(const SystemLogEntry&) const = default;
};

struct SystemLogResponse {
    bool ok = false;
    std::string message;
    std::optional<std::vector<SystemLogEntry>> items;  // absent on failure
};

// The source of that id, or nullptr for a log the program does not read.
const SystemLogSource* find_log_source(std::string_view log_id);

// Runs the query for `log_name` (trimmed; empty means "System"). The log name is checked
// against SYSTEM_LOG_SOURCES before it goes into the script. Failures are values.
SystemLogResponse fetch_system_logs(platform::Platform& platform,
                                    const std::string& log_name = "System", int max_events = 300,
                                    int hours_back = 72, bool include_critical = true,
                                    bool include_warning = true);

// How PowerShell's output bytes are read: UTF-8 (a byte-order mark dropped), else the system's
// ANSI code page (GBK on a Chinese system), else UTF-8 with replacement characters.
std::string decode_script_output(platform::Platform& platform, const std::string& bytes);

// The entries in a query's output (the trimmed standard output; empty counts as "[]"), or
// nothing when it is not a JSON object or array.
std::optional<std::vector<SystemLogEntry>> parse_log_rows(const std::string& payload);

}  // namespace pellucor
