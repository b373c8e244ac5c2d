// The PowerShell script that asks Windows for a system restore point. The engine sends it and
// the sandbox recognises it, so both read the one text here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pellucor::scripts {

// The script around the description, which stands between the two single quotes.
inline constexpr std::string_view kRestorePointHead = "try { Checkpoint-Computer -Description '";
inline constexpr std::string_view kRestorePointTail =
    "' -RestorePointType MODIFY_SETTINGS -ErrorAction Stop; Write-Output 'OK' } catch { "
    "Write-Output ('ERR:' + $_.Exception.Message) }";

// `description` must already be escaped for a single-quoted PowerShell string.
inline std::string restore_point_script(std::string_view description) {
    std::string script(kRestorePointHead);
    script += description;
    script += kRestorePointTail;
    return script;
}

// The description inside a script of this shape, still escaped; none for any other script.
inline std::optional<std::string> restore_point_description(std::string_view script) {
    if (script.size() < kRestorePointHead.size() + kRestorePointTail.size() ||
        !script.starts_with(kRestorePointHead) || !script.ends_with(kRestorePointTail)) {
        return std::nullopt;
    }
    return std::string(
        script.substr(kRestorePointHead.size(),
                      script.size() - kRestorePointHead.size() - kRestorePointTail.size()));
}

}  // namespace pellucor::scripts
