// The PowerShell query that reads recent events of one Windows event log, shared by the engine
// that sends it and the sandbox that answers it, so both hold the same text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellucor::scripts {

// Put before every script so PowerShell writes UTF-8 and stops at the first error.
inline constexpr std::string_view EVENT_LOG_PREFIX =
    "[Console]::OutputEncoding = New-Object System.Text.UTF8Encoding $false; $OutputEncoding = "
    "[Console]::OutputEncoding; $ErrorActionPreference = 'Stop'; ";

// What the query asks for. `hours_back` empty: no time filter.
struct EventLogQuery {
    std::string log_name;
    std::vector<int> levels;
    int max_events = 0;
    std::optional<int> hours_back;
};

namespace detail {

inline constexpr std::string_view kNoEventsTest =
    "if ($_.FullyQualifiedErrorId -like '*NoMatchingEventsFound*' -or\n";
inline constexpr std::string_view kNoEventsMessage =
    "$_.Exception.Message -match 'No events were found|找不到任何与|未找到与指定条件匹配') {\n";

inline constexpr std::string_view kRows = R"(}
$rows = @($events | ForEach-Object {
  $msg = $_.Message
  if ($null -eq $msg) { $msg = '' }
  $msg = ($msg -replace "`r?`n", ' ') -replace '\s+', ' '
  $t = ''
  try {
    if ($null -ne $_.TimeCreated) {
      $t = $_.TimeCreated.ToLocalTime().ToString('yyyy-MM-dd HH:mm:ss')
    }
  } catch {
    $t = [string]$_.TimeCreated
  }
  $lvl = [string]$_.LevelDisplayName
  if (-not $lvl) {
    switch ([int]$_.Level) {
      1 { $lvl = 'Critical' }
      2 { $lvl = 'Error' }
      3 { $lvl = 'Warning' }
      default { $lvl = [string]$_.Level }
    }
  }
  [PSCustomObject]@{
    time = $t
    id = [int]$_.Id
    level = $lvl
    source = [string]$_.ProviderName
    message = $msg.Trim()
  }
})
if ($rows.Count -eq 0) {
  Write-Output '[]'
} else {
  $rows | ConvertTo-Json -Compress -Depth 4 | Write-Output
}
)";

}  // namespace detail

// The script (it begins with a line break), without the prefix.
inline std::string event_log_script(const EventLogQuery& q) {
    std::string levels;
    for (int level : q.levels)
        levels += (levels.empty() ? "" : ",") + std::to_string(level);
    std::string filter = "\n";
    if (q.hours_back)
        filter += "  $start = (Get-Date).AddHours(-" + std::to_string(*q.hours_back) + ")\n";
    filter +=
        "  $events = Get-WinEvent -FilterHashtable @{\n"
        "    LogName = $logName\n"
        "    Level = $levels\n";
    if (q.hours_back)
        filter += "    StartTime = $start\n";
    filter += "  } -MaxEvents $max -ErrorAction Stop\n";

    std::string s = "\n$logName = '" + q.log_name + "'\n";
    s += "$levels = @(" + levels + ")\n";
    s += "$max = " + std::to_string(q.max_events) + "\n";
    s += "try {\n" + filter + "\n} catch {\n  ";
    s += detail::kNoEventsTest;
    s += "      ";
    s += detail::kNoEventsMessage;
    s += "    $events = @()\n"
         "  } else {\n"
         "    # 带时间条件失败时，回退为不限时间再取\n"
         "    try {\n"
         "      $events = Get-WinEvent -FilterHashtable @{\n"
         "        LogName = $logName\n"
         "        Level = $levels\n"
         "      } -MaxEvents $max -ErrorAction Stop\n"
         "    } catch {\n      ";
    s += detail::kNoEventsTest;
    s += "          ";
    s += detail::kNoEventsMessage;
    s += "        $events = @()\n"
         "      } else {\n"
         "        throw\n"
         "      }\n"
         "    }\n"
         "  }\n";
    s += detail::kRows;
    return s;
}

// The whole -Command text: the prefix and the script.
inline std::string event_log_command(const EventLogQuery& q) {
    return std::string(EVENT_LOG_PREFIX) + event_log_script(q);
}

}  // namespace pellucor::scripts
