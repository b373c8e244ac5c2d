// "保持优化": a scheduled task that puts a kept selection back whenever Windows may have reset
// it (at logon, after Windows Update installed an update, and weekly). It runs as SYSTEM with
// the highest privileges, so it reaches every user profile; its registration and removal go
// through the change journal like any other change.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/action_result.h"
#include "platform/host_file_access.h"
#include "platform/platform.h"
#include "platform/result.h"

namespace pellucor::journal {

inline constexpr const char* kKeepTaskPath = "\\Pellucor\\KeepTweaks";

// What the task starts: the program and its arguments, as they will be quoted on its command
// line.
struct KeepTaskAction {
    std::string program;
    std::vector<std::string> arguments;
};

// The task's definition in Task Scheduler's XML schema (UTF-8 text; registered as UTF-16).
std::string keep_task_xml(const KeepTaskAction& action);

// The task's action: the command-line program `program` re-applies what drifted from the kept
// selection file, for every user profile. `launch` are the options that choose the machine and
// the settings (none on Windows for an installed copy).
KeepTaskAction keep_task_action(const std::string& program, const std::vector<std::string>& launch,
                                const std::string& selection_file);

inline constexpr const char* kKeepOrigin = "保持优化";

// The option of the task's command line that pins the kept selection: its SHA-256 as it was
// written, so a run on a file that changed since changes nothing.
inline constexpr const char* kSelectionPinOption = "--selection-sha256";

// How turning 保持优化 on or off went: the result line, and the journal run it made (none when it
// changed nothing).
struct KeepOutcome {
    ActionResult result;
    std::optional<std::string> run_id;
    std::string note;  // why the run could not be saved, when it could not
};

// Stores `selection` as the kept one in `kept` and registers the task, its command line pinned
// to the stored bytes, as a journaled run. `untrusted_setup` says why the task may not run
// from this installation (the program, settings or kept selection where others may change
// them), or nothing: then nothing is stored or registered. When the task cannot be
// registered, the kept file goes back to what it was.
KeepOutcome keep_on(platform::Platform& platform, const nlohmann::ordered_json& selection,
                    const KeepTaskAction& action, const platform::HostFileAccess& kept,
                    const std::function<std::string()>& untrusted_setup);
// Removes the task as a journaled run; the kept selection stays, for an undo to use again.
KeepOutcome keep_off(platform::Platform& platform);

// The selection of the newest optimization run that has one (the 系统优化 page's or
// `optimize`'s): what the GUI keeps when 保持优化 is turned on.
std::optional<nlohmann::ordered_json> newest_optimize_selection(platform::Platform& platform);

// Registers the task (replacing an older one). Handed a journaling platform, the registration
// is a change of the run.
ActionResult register_keep_task(platform::Platform& platform, const KeepTaskAction& action);
// Removes the task; removing one that is not there is no failure.
ActionResult remove_keep_task(platform::Platform& platform);
// Whether the task is registered.
platform::Result<bool> keep_task_registered(platform::Platform& platform);

}  // namespace pellucor::journal
