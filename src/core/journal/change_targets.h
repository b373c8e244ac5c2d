// What the change journal knows how to read, write back and recognise: the kinds of things a
// tweak changes (registry values and keys, service start types, scheduled tasks, boot elements,
// the active power scheme, files) and the table of command shapes that says which console
// command changes which of them. The journal, undo, drift and the preview all walk these two
// tables; nothing else decides what a command does.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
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
    boot_element,
    power_scheme,
    file,
    command,  // an irreversible command: only its line and what to do by hand
};

// One change: what it touched, the state before and after (null: absent), and for an
// irreversible change the words that tell the user what to do instead of an undo.
struct Change {
    TargetKind kind = TargetKind::command;
    std::string target;  // key path, service, task path, element, "active", file path, command
    std::string name;    // the value name of a registry value
    bool wow64_32 = false;
    json before;
    json after;
    std::string instruction;  // non-empty for irreversible changes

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

// What a command does to the machine.
enum class Effect {
    read_only,     // a query: the preview lets it run
    transient,     // changes nothing that lasts (flush the DNS cache, restart Explorer)
    tracked,       // changes one target whose state can be read and written back
    irreversible,  // changes something that cannot be read beforehand or put back
};

struct CommandPlan {
    Effect effect = Effect::irreversible;
    Change change;  // kind and target for `tracked`; the command line and instruction otherwise
    // For `tracked` in the preview: the state the command would leave.
    json planned;
};

// Looks the command up in the table of command shapes. A command it does not know is
// irreversible, with the command line as what was done.
CommandPlan classify_command(const std::vector<std::string>& argv);

// Registry value data as journal JSON and back ({"type": "REG_DWORD", "data": 1}).
json reg_state(const platform::RegValue& value);
std::optional<platform::RegValue> reg_value_of(const json& state);

// "HKLM" / "HKEY_LOCAL_MACHINE" ... and the rest of the path.
std::optional<std::pair<platform::Hive, std::string>> split_key_path(const std::string& path);
std::string key_path(platform::Hive hive, const std::string& subkey);

// File bytes as journal JSON ({"hex": "..."}) and back.
json file_state(const std::string& bytes);
std::optional<std::string> file_bytes_of(const json& state);

}  // namespace pellucor::journal
