// The guard before high-risk slimming tweaks: which chosen options are high-risk, and the
// backup made before they run (a system restore point and .reg exports of the branches they
// change, kept in the per-user data folder). The two confirmation dialogs live in the UI.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/action_result.h"
#include "platform/platform.h"

namespace pellucor {

// Runner flag -> on. Flags that are absent count as off.
using OptionMap = std::map<std::string, bool, std::less<>>;

struct HighRiskOption {
    std::string_view flag;
    std::string_view description;
};

// In the order the warning lists them.
extern const std::array<HighRiskOption, 5> HIGH_RISK_OPTIONS;

// The word the user types to go on.
inline constexpr std::string_view kConfirmToken = "确认";

// The branches exported before a high-risk run; the position names the file (00.reg ...).
extern const std::array<std::string_view, 7> kRegBackupKeys;

// The high-risk options that are set, in HIGH_RISK_OPTIONS order.
std::vector<HighRiskOption> selected_high_risk(const OptionMap& options);

using ProgressCallback = std::function<void(bool ok, const std::string& message)>;

// %LOCALAPPDATA%\Pellucor\restore_backups, created with its parents.
platform::Result<std::string> backup_dir(platform::Platform& platform);

// The description as it stands between the script's single quotes: every single quote
// doubled, then cut to 60 characters without splitting a character or a doubled quote.
std::string _escape_restore_point_description(std::string_view description);

ActionResult create_system_restore_point(platform::Platform& platform,
                                         std::optional<std::string> description = std::nullopt);

// The local date and time as YYYYMMDD_HHMMSS, naming one backup folder.
std::string _backup_stamp(platform::Platform& platform);

// Exports every existing branch into a new stamped folder with a README.txt.
ActionResult export_registry_backup(platform::Platform& platform);

// Restore point first, then the registry export; each step is reported to `progress` (when
// given) before it starts and once it has ended.
std::vector<ActionResult> prepare_high_risk_backup(platform::Platform& platform,
                                                   const ProgressCallback& progress = {});

// The same backup for a preview: `preview` is a platform that changes nothing, on which the
// steps are walked so its plan lists the commands they run; `progress` and the result say what
// the backup will do ("将创建系统还原点：…", "将导出注册表备份…"), never how steps that did
// not really run went. Only a backup folder that cannot be named is a failed line.
std::vector<ActionResult> preview_high_risk_backup(platform::Platform& preview,
                                                   const ProgressCallback& progress = {});

}  // namespace pellucor
