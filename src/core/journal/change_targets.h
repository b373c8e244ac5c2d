// What the change journal knows how to read, write back and recognise: the kinds of things a
// tweak changes (registry values and keys, service start types and running states, scheduled
// tasks, boot elements, the active power scheme and scheme settings, hibernation, optional
// features, files) and the table of command shapes that says which console command changes
// which of them. The journal, undo, drift and the preview all walk these two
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

struct ToolAnswers;

struct CommandPlan {
    Effect effect = Effect::irreversible;
    Change change;  // kind and target for `tracked`; the command line and instruction otherwise
    // For `tracked` in the preview: the state the command would leave.
    json planned;
    // For `tracked`: what the real tool prints, for the preview to answer in its place.
    const ToolAnswers* answers = nullptr;
};

// Looks the command up in the table of command shapes. A command it does not know is
// irreversible, with the command line as what was done.
CommandPlan classify_command(const std::vector<std::string>& argv);

// What the real tool answers a tracked command, for the preview to stand in for it: refused
// when the caller may not make the change (`allowed` false: a standard user where the tool needs
// an administrator, or a protected service), refused when the target is absent (a service or
// feature the machine does not have, a value to delete that is not set), refused when the
// target already is in the state asked for and the tool says so (stopping a stopped service),
// and its normal success text otherwise. `before` is the target's state (null: absent;
// nullopt: it could not be read). Each tool checks these in its own order.
struct ToolAnswer {
    platform::CommandOutput output;
    bool changes = false;  // false: the tool refused or found nothing to change
};
ToolAnswer tool_answer(const CommandPlan& plan, const std::optional<json>& before, bool allowed);
// True when the tracked command works only for an administrator.
bool needs_admin(const CommandPlan& plan);
// A change whose state before could not be read: journaled as irreversible, so an undo never
// writes a guess.
Change unreadable_change(Change change);
// A folder tree the program removed: irreversible, with what went.
Change tree_removal_change(const std::string& path, const platform::TreeFigures& removed);

// Reads whether the machine lets an administrator change the service at all (its security
// descriptor, `sc sdshow`): protected services refuse even an administrator. True when it
// cannot be read: the tool will say so itself.
bool service_changeable(platform::Platform& platform, const std::string& service);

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

}  // namespace pellucor::journal
