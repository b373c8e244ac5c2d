// The state of a thing a tweak changes (registry values and keys, service start types and
// running states, scheduled tasks, boot elements, the active power scheme and scheme settings,
// hibernation, optional features, files): how to read it through the platform, compare it,
// write it back, and keep it as JSON in the change journal.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/action_result.h"
#include "platform/platform.h"

namespace pellucor::journal {

using json = nlohmann::ordered_json;

enum class TargetKind {
    registry_value,
    registry_key,
    service,
    task,
    task_definition,  // a task the program registered itself: {"xml": "..."} or null
    boot_element,
    power_scheme,
    file,
    power_setting,    // target "SCHEME\\SUBGROUP\\SETTING" (GUIDs), name "ac" or "dc"
    hibernation,      // target "hibernate": "on" or "off"
    feature,          // an optional Windows feature: "enabled" or "disabled"
    service_running,  // a service's state: "running" or "stopped"
    command,          // an irreversible command: only its line and what to do by hand
};

// One change: what it touched, the state before and after (null: absent), and for an
// irreversible change the words that tell the user what to do instead of an undo.
struct Change {
    TargetKind kind = TargetKind::command;
    std::string target;  // key path, service, task path, element, "active", file path, command
    std::string name;    // the value name of a registry value; "ac"/"dc" of a power setting
    bool wow64_32 = false;
    json before;
    json after;
    std::string instruction;  // non-empty for irreversible changes
    // Written ahead, but the program stopped before it could say how the change ended: it may
    // or may not have been made, and `after` is unknown.
    bool unfinished = false;

    bool reversible() const { return kind != TargetKind::command; }
    // The same thing on the machine (kind, target and name, case folded as Windows does).
    std::string identity() const;
};

json change_to_json(const Change& change);
// Nullopt for an object that is not a change this program wrote.
std::optional<Change> change_from_json(const json& object);

const char* kind_name(TargetKind kind);   // "registry_value", ...
const char* kind_label(TargetKind kind);  // "注册表值", ...
// "HKLM\\SOFTWARE\\X → Name", "服务 DiagTrack", ...
std::string change_title(const Change& change);
// A state as one line for people: "REG_DWORD 0", "不存在", "disabled", "4096 字节".
std::string state_text(TargetKind kind, const json& state);

// The live state of the change's target, read through `platform`.
platform::Result<json> read_state(platform::Platform& platform, const Change& change);
// Writes `state` to the change's target; a null state removes what the change had added.
ActionResult write_state(platform::Platform& platform, const Change& change, const json& state);
// Whether two states of the kind are the same (a registry key compares by existence).
bool same_state(TargetKind kind, const json& a, const json& b);

// Registers the task `task_path` from its XML definition (UTF-8 text), replacing one of that
// name: the definition goes as UTF-16 through a file in the program's data folder, which goes
// again afterwards.
ActionResult register_task(platform::Platform& platform, const std::string& task_path,
                           const std::string& xml);

// A change whose state before could not be read: journaled as irreversible, so an undo never
// writes a guess.
Change unreadable_change(Change change);
// A folder tree the program removed: irreversible, with what went.
Change tree_removal_change(const std::string& path, const platform::TreeFigures& removed);

// A registry key a change brings into being, with the keys below it made by the same call:
// one change for the topmost new key, so a run shows what it made and not each parent. An
// undo removes the made chain innermost first, each only while it is empty.
// `made` are the new keys outermost first (subkeys of `hive`).
Change made_keys_change(platform::Hive hive, const std::vector<std::string>& made, bool wow64_32);

// Registry value data as journal JSON and back ({"type": "REG_DWORD", "data": 1}).
json reg_state(const platform::RegValue& value);
std::optional<platform::RegValue> reg_value_of(const json& state);

// "HKLM" / "HKEY_LOCAL_MACHINE" ... and the rest of the path.
std::optional<std::pair<platform::Hive, std::string>> split_key_path(const std::string& path);
std::string key_path(platform::Hive hive, const std::string& subkey);

// File bytes as journal JSON ({"hex": "..."}) and back.
json file_state(const std::string& bytes);
std::optional<std::string> file_bytes_of(const json& state);

// What a console tool printed when it succeeded; its exit code and words when it did not.
platform::Result<std::string> tool_output(platform::Platform& platform,
                                          const std::vector<std::string>& argv);

// DISM's code for a feature name the system does not know.
inline constexpr int kUnknownFeature = static_cast<int>(0x800f080cu);

}  // namespace pellucor::journal
