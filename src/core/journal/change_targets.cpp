/*
 * Turns machine changes into journal records, reads and restores their states, and decides which
 * command lines can be undone. A classified command yields a plan with a target and an expected
 * state; read_state captures what is there as JSON, and write_state later puts a captured state
 * back through the same table of kinds. In these states JSON null stands for an absent target,
 * while a failed Result means the state could not be learned, and the two must stay apart.
 * Trackers and readers have to produce the same words, such as "delayed-auto" or "disabled",
 * because same_state compares them. A third part works out what a tool would answer from its plan
 * and the prior state, without starting it.
 */
#include "core/journal/change_targets.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "core/text.h"
#include "core/tweaks/optimize.h"
#include "platform/reg_value_json.h"

namespace pellucor::journal {

using platform::Hive;
using platform::Platform;
using platform::RegAccess;
using platform::RegType;
using platform::RegValue;
using platform::RegView;
using platform::Result;
using platform::SysError;

namespace {

// The default advice: classify_command puts it into its fallback plan first and replaces it only
// when the matching row carries its own instruction.
constexpr std::string_view kGenericInstruction = "此操作无法自动撤销，如需恢复请手动处理。";
constexpr std::string_view kAppInstruction =
    "已移除的应用无法自动恢复；如需使用，请从 Microsoft Store 重新安装。";
constexpr std::string_view kRestorePointInstruction =
    "已创建还原点，无需撤销；不需要时可在“系统保护”中删除。";
constexpr std::string_view kExportInstruction =
    "已导出注册表备份文件，无需撤销；不需要时可直接删除该文件。";
constexpr std::string_view kPlanInstruction =
    "新建或改名的电源计划会保留；不需要时可在“电源选项”中删除。";
constexpr std::string_view kTasksInstruction =
    "计划任务的批量更改无法自动撤销；如需恢复，请在“任务计划程序”中重新启用。";
constexpr std::string_view kUsbPowerInstruction =
    "USB 电源管理的更改无法自动撤销；如需恢复，请在设备管理器中重新勾选“允许计算机关闭此设备以"
    "节约电源”。";

// The name goes into the journal's JSON and into Change::identity, and change_from_json looks it
// up again, so a renamed entry makes records written under the old name unreadable. The label is
// plain text and can change freely.
struct KindRow {
    TargetKind kind;
    const char* name;
    const char* label;
};

constexpr std::array<KindRow, 12> kKinds{{
    {TargetKind::registry_value, "registry_value", "注册表值"},
    {TargetKind::registry_key, "registry_key", "注册表项"},
    {TargetKind::service, "service", "服务启动类型"},
    {TargetKind::task, "task", "计划任务"},
    {TargetKind::boot_element, "boot_element", "启动配置"},
    {TargetKind::power_scheme, "power_scheme", "活动电源计划"},
    {TargetKind::file, "file", "文件"},
    {TargetKind::power_setting, "power_setting", "电源计划设置"},
    {TargetKind::hibernation, "hibernation", "休眠"},
    {TargetKind::feature, "feature", "Windows 功能"},
    {TargetKind::service_running, "service_running", "服务运行状态"},
    {TargetKind::command, "command", "不可撤销的命令"},
}};

// Dereferences the search result directly, so a TargetKind needs its row in kKinds before a change
// of that kind is named, labelled or serialized.
const KindRow& row_of(TargetKind kind) {
    return *std::find_if(kKinds.begin(), kKinds.end(),
                         [kind](const KindRow& row) { return row.kind == kind; });
}

struct HiveName {
    const char* name;
    Hive hive;
};

// Names must be upper case, because split_key_path folds the root of a path to upper case before
// comparing. Short and long spellings lead to the same hive.
constexpr std::array<HiveName, 10> kHiveNames{{
    {"HKCR", Hive::classes_root},
    {"HKCU", Hive::current_user},
    {"HKLM", Hive::local_machine},
    {"HKU", Hive::users},
    {"HKCC", Hive::current_config},
    {"HKEY_CLASSES_ROOT", Hive::classes_root},
    {"HKEY_CURRENT_USER", Hive::current_user},
    {"HKEY_LOCAL_MACHINE", Hive::local_machine},
    {"HKEY_USERS", Hive::users},
    {"HKEY_CURRENT_CONFIG", Hive::current_config},
}};

// Reading, writing and removing all take the view from here, so an undo reaches the same 32-bit or
// native branch from which the state was read.
RegView view_of(const Change& change) {
    return change.wow64_32 ? RegView::wow64_32 : RegView::native;
}

SysError failure(int code, std::string text) {
    return {code, std::move(text)};
}

ActionResult from_status(const platform::Status& status) {
    if (status)
        return {true, "完成"};
    return {false, format_win_error(status.error())};
}

// ---- registry ------------------------------------------------------------------------------

// Opens the change's key for reading; a key that does not exist is an empty pointer.
Result<std::unique_ptr<platform::RegKey>> open_if_present(Platform& platform,
                                                          const Change& change) {
    // Callers test twice: a failed Result is a real error, and a successful one may still hold an
    // empty pointer for a key that is not there.
    const auto split = split_key_path(change.target);
    if (!split)
        return failure(platform::win_error::invalid_parameter, "无法识别的注册表路径");
    auto key =
        platform.registry().open_key(split->first, split->second, RegAccess::read, view_of(change));
    // Only file_not_found becomes "absent". Another error, such as denied access, stays an error,
    // since recording it as null would later make an undo delete something that did exist.
    if (!key && key.error().code == platform::win_error::file_not_found)
        return std::unique_ptr<platform::RegKey>{};
    return key;
}

// An absent key and an absent value both give null, so the record does not tell which of them was
// missing before the change.
Result<json> read_registry_value(Platform& platform, const Change& change) {
    auto key = open_if_present(platform, change);
    if (!key)
        return key.error();
    if (!*key)
        return json(nullptr);
    auto value = (*key)->query_value(change.name);
    if (!value) {
        if (value.error().code == platform::win_error::file_not_found)
            return json(nullptr);
        return value.error();
    }
    return reg_state(*value);
}

// Null asks for the value to be absent; anything else is decoded and written. An undo passes the
// recorded prior state, so a value the program added is deleted and one it altered gets its old
// type and data back.
ActionResult write_registry_value(Platform& platform, const Change& change, const json& state) {
    const auto split = split_key_path(change.target);
    if (!split)
        return {false, "无法识别的注册表路径: " + change.target};
    if (state.is_null()) {
        // Opens instead of creating: removing a value must not leave a new empty key behind.
        auto key = platform.registry().open_key(split->first, split->second, RegAccess::set_value,
                                                view_of(change));
        if (!key) {
            // Without the key the value is absent too, which is the requested state, so this
            // counts as success and a repeated undo does not fail.
            if (key.error().code == platform::win_error::file_not_found)
                return {true, "完成"};
            return {false, format_win_error(key.error())};
        }
        const auto deleted = (*key)->delete_value(change.name);
        if (!deleted && deleted.error().code == platform::win_error::file_not_found)
            return {true, "完成"};
        return from_status(deleted);
    }
    // Decoded before create_key, so an unreadable record is refused without having created the
    // key.
    const auto value = reg_value_of(state);
    if (!value)
        return {false, "记录中的注册表数据无法识别"};
    // The key may have been removed since the state was read, so it is created again when needed.
    auto key = platform.registry().create_key(split->first, split->second, RegAccess::set_value,
                                              view_of(change));
    if (!key)
        return {false, format_win_error(key.error())};
    return from_status((*key)->set_value(change.name, *value));
}

// Captures the values directly in the key, by name. Subkeys are not part of the state, so
// restoring it brings back this one level.
Result<json> read_registry_key(Platform& platform, const Change& change) {
    auto key = open_if_present(platform, change);
    if (!key)
        return key.error();
    if (!*key)
        return json(nullptr);
    json values = json::object();
    // Indices run from 0 upwards and the first one that enum_value cannot deliver ends the list.
    // Nothing is written to the key meanwhile, so the indices do not shift.
    for (std::uint32_t index = 0;; ++index) {
        auto value = (*key)->enum_value(index);
        if (!value)
            break;
        values[value->name] = reg_state(value->value);
    }
    // The wrapper keeps an existing key without values, {"values": {}}, distinct from null, which
    // means no key.
    return json{{"values", values}};
}

// Removes one key while nothing is in it; a key already gone is fine.
ActionResult remove_empty_key(Platform& platform, Hive hive, const std::string& subkey,
                              RegView view) {
    auto key = platform.registry().open_key(hive, subkey, RegAccess::read, view);
    if (!key) {
        if (key.error().code == platform::win_error::file_not_found)
            return {true, "完成"};
        return {false, format_win_error(key.error())};
    }
    // Asking for index 0 is enough: if it exists, the key holds at least one value or subkey, and
    // the removal is refused so that data added later survives.
    if ((*key)->enum_value(0) || (*key)->enum_subkey(0))
        return {false, "注册表项中还有其他内容，未删除"};
    // Gives up the read handle before the deletion, because Windows keeps a deleted key around
    // until the last handle to it is closed.
    key->reset();
    // The key is deleted by name from its parent. "Software\A\B" splits into parent "Software\A"
    // and leaf "B"; a name without a backslash has the hive's root, an empty path, as its parent.
    const std::size_t cut = subkey.rfind('\\');
    const std::string parent_path = cut == std::string::npos ? "" : subkey.substr(0, cut);
    const std::string leaf = cut == std::string::npos ? subkey : subkey.substr(cut + 1);
    auto parent = platform.registry().open_key(hive, parent_path, RegAccess::all, view);
    if (!parent)
        return {false, format_win_error(parent.error())};
    return from_status((*parent)->delete_subkey(leaf));
}

// A recorded state recreates the key and sets its values, leaving other values now in the key
// alone. Null removes the key together with the deeper keys listed under "made" in change.after,
// as made_keys_change records them.
ActionResult write_registry_key(Platform& platform, const Change& change, const json& state) {
    const auto split = split_key_path(change.target);
    if (!split)
        return {false, "无法识别的注册表路径: " + change.target};
    if (!state.is_null()) {
        auto key = platform.registry().create_key(split->first, split->second, RegAccess::set_value,
                                                  view_of(change));
        if (!key)
            return {false, format_win_error(key.error())};
        // Kept in a local: iterating the items of a temporary would outlive it.
        const json values = state.value("values", json::object());
        // Values are written one by one, so a failure partway leaves the earlier ones in place and
        // reports the one that failed.
        for (const auto& [name, data] : values.items()) {
            const auto value = reg_value_of(data);
            if (!value)
                return {false, "记录中的注册表数据无法识别"};
            if (auto set = (*key)->set_value(name, *value); !set)
                return from_status(set);
        }
        return {true, "完成"};
    }
    // The keys the program made go, innermost first, only while nothing has been put into them
    // since.
    std::vector<std::string> chain = {split->second};
    // The list is read from the change's after state and not from the state argument, which is
    // null on this path. A record for a single created key has no "made" entry and gets an empty
    // list.
    const json made =
        change.after.is_object() ? change.after.value("made", json::array()) : json::array();
    // Entries are relative to the target and run from outer to inner. With target subkey
    // "Software\A" and made ["B", "B\C"], the chain becomes "Software\A", "Software\A\B",
    // "Software\A\B\C".
    for (const json& below : made) {
        // The whole chain is built before the first deletion, so one malformed entry refuses the
        // undo with no key removed yet.
        if (!below.is_string() || below.get<std::string>().empty() ||
            below.get<std::string>().find("..") != std::string::npos)
            return {false, "记录中的注册表路径无法识别"};
        chain.push_back(split->second + "\\" + below.get<std::string>());
    }
    // Walks the chain backwards because a key that still has subkeys counts as not empty. It stops
    // at the first key that holds something; keys already gone pass as done, so a second attempt
    // resumes where the first stopped.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const ActionResult removed = remove_empty_key(platform, split->first, *it, view_of(change));
        if (!removed.ok)
            return removed;
    }
    return {true, "完成"};
}

// ---- console tools -------------------------------------------------------------------------

Result<std::string> tool_output(Platform& platform, const std::vector<std::string>& argv) {
    // Two kinds of failure come back in the same form: the tool did not run, or it ran and exited
    // with a nonzero code. In the second case the error code is the exit code itself, which
    // callers compare with known values.
    auto ran = run_command_text(platform, argv);
    if (!ran)
        return ran.error();
    if (ran->exit_code != 0) {
        // Prefers stderr and falls back to stdout, because sc and dism report their failures on
        // stdout. If both are blank, the text names the exit code so the message is not empty.
        std::string words = text::trimmed(ran->err.empty() ? ran->out : ran->err);
        return failure(ran->exit_code,
                       words.empty() ? "退出码 " + std::to_string(ran->exit_code) : words);
    }
    return ran->out;
}

ActionResult run_tool(Platform& platform, const std::vector<std::string>& argv) {
    return _run(platform, argv);
}

// What `sc VERB NAME` prints; a service the machine does not have is no text (absent).
Result<std::optional<std::string>> service_answer(Platform& platform, const char* verb,
                                                  const std::string& service) {
    auto out = tool_output(platform, {"sc", verb, service});
    if (out)
        return std::optional<std::string>(std::move(*out));
    // Either sign is enough: the exit code, or wording in the output that names the missing
    // service.
    if (out.error().code == platform::win_error::service_does_not_exist ||
        names_missing_service(out.error().text))
        return std::optional<std::string>();
    return out.error();
}

// Returns the word that "sc config NAME start=" accepts, so write_service can hand the recorded
// state back unchanged. For "START_TYPE : 2 AUTO_START (DELAYED)" the digit 2 gives "auto", and
// DELAYED turns it into "delayed-auto".
Result<json> read_service(Platform& platform, const Change& change) {
    auto answer = service_answer(platform, "qc", change.target);
    if (!answer)
        return answer.error();
    if (!*answer)
        return json(nullptr);
    // The first dereference leaves the Result and the second the optional; both were checked
    // above.
    const std::string* out = &**answer;
    const std::size_t at = out->find("START_TYPE");
    if (at == std::string::npos)
        return failure(platform::win_error::invalid_parameter, "无法读取服务的启动类型");
    const std::size_t colon = out->find(':', at);
    const std::size_t end = out->find('\n', at);
    // The slice can include the closing newline, which the trimming below removes before the digit
    // is taken.
    const std::string line = out->substr(colon + 1, end == std::string::npos ? end : end - colon);
    // Indexed by the number sc prints, so the order of the entries matters.
    static constexpr std::array<const char*, 5> kByNumber = {"boot", "system", "auto", "demand",
                                                             "disabled"};
    const std::string digits = text::trimmed(line).substr(0, 1);
    // Limits the digit to 0 through 4, which keeps the index inside the five entries. Other output
    // is reported as unreadable instead of being guessed.
    if (digits.empty() || digits[0] < '0' || digits[0] > '4')
        return failure(platform::win_error::invalid_parameter, "无法读取服务的启动类型");
    std::string start = kByNumber[static_cast<std::size_t>(digits[0] - '0')];
    if (start == "auto" && line.find("DELAYED") != std::string::npos)
        start = "delayed-auto";
    return json(start);
}

ActionResult write_service(Platform& platform, const Change& change, const json& state) {
    // A null state means there was no such service, and setting a start type cannot bring one
    // back.
    if (!state.is_string())
        return {false, "服务已不存在，无法恢复启动类型"};
    // sc takes "start=" and its value as two separate arguments, so they must not be joined.
    return run_tool(platform, {"sc", "config", change.target, "start=", state.get<std::string>()});
}

Result<json> read_task(Platform& platform, const Change& change) {
    auto out =
        tool_output(platform, {"schtasks", "/Query", "/TN", change.target, "/FO", "CSV", "/NH"});
    // schtasks returns the general code 1 here, so an absent task can be told from other failures
    // only by the message, in English or Chinese.
    if (!out) {
        // "ERROR: The system cannot find the file specified.": no such task.
        if (text::contains_ignoring_case(out.error().text, "cannot find") ||
            out.error().text.find("找不到") != std::string::npos)
            return json(nullptr);
        return out.error();
    }
    const std::string line = text::trimmed(*out);
    // The status is the last CSV field. In a line ending in ,"Ready" the text after the final
    // comma and quote is Ready with its closing quote, which does not disturb the substring tests
    // below.
    const std::size_t last = line.rfind(",\"");
    const std::string status = last == std::string::npos ? line : line.substr(last + 2);
    const bool disabled = text::contains_ignoring_case(status, "Disabled") ||
                          status.find("已禁用") != std::string::npos;
    // Whatever is not disabled counts as enabled, including states such as Ready or Running,
    // because /ENABLE and /DISABLE are the two settings write_task can apply.
    return json(disabled ? "disabled" : "enabled");
}

ActionResult write_task(Platform& platform, const Change& change, const json& state) {
    if (!state.is_string())
        return {false, "计划任务已不存在，无法恢复"};
    return run_tool(platform, {"schtasks", "/Change", "/TN", change.target,
                               state.get<std::string>() == "disabled" ? "/DISABLE" : "/ENABLE"});
}

// The element's value in the {current} loader's block of `bcdedit /enum`, or null.
Result<json> read_boot_element(Platform& platform, const Change& change) {
    auto out = tool_output(platform, {"bcdedit", "/enum", "{current}"});
    if (!out)
        return out.error();
    // Becomes true at an identifier line whose value is {current} and false at one naming another
    // entry, so an element with the same name in a different block is not picked up.
    bool in_current = false;
    std::size_t from = 0;
    // The comparison includes the size so that a last line without a newline is still read; from
    // then moves past the size and ends the loop.
    while (from <= out->size()) {
        std::size_t end = out->find('\n', from);
        if (end == std::string::npos)
            end = out->size();
        const std::string line = text::trimmed(out->substr(from, end - from));
        from = end + 1;
        if (line.empty() || line.starts_with("---"))
            continue;
        // The element name is the text before the first blank and the value is the trimmed rest:
        // "nx    OptIn" gives "nx" and "OptIn". Lines without a blank, such as a one-word heading,
        // carry no pair.
        const std::size_t gap = line.find_first_of(" \t");
        if (gap == std::string::npos) {
            continue;
        }
        const std::string name = line.substr(0, gap);
        const std::string value = text::trimmed(line.substr(gap));
        if (value == "{current}" || value == "{bootmgr}" || value.starts_with("{")) {
            if (text::lower_ascii(name) == "identifier" || name == "标识符")
                in_current = value == "{current}";
        }
        if (in_current && text::lower_ascii(name) == text::lower_ascii(change.target))
            return json(value);
    }
    // The tool answered but the block lacks the element. Recorded as null, it makes
    // write_boot_element undo a later /set with /deletevalue.
    return json(nullptr);
}

// Null deletes the element, so the loader goes back to having no explicit entry; a string sets it.
ActionResult write_boot_element(Platform& platform, const Change& change, const json& state) {
    if (state.is_null())
        return run_tool(platform, {"bcdedit", "/deletevalue", "{current}", change.target});
    return run_tool(platform,
                    {"bcdedit", "/set", "{current}", change.target, state.get<std::string>()});
}

bool is_guid_char(char c) {
    // The cast matters because tool output can contain non-ASCII bytes, and isxdigit is undefined
    // for the negative values a signed char would give.
    return std::isxdigit(static_cast<unsigned char>(c)) || c == '-';
}

Result<json> read_power_scheme(Platform& platform, const Change&) {
    auto out = tool_output(platform, {"powercfg", "/getactivescheme"});
    if (!out)
        return out.error();
    // Slides a 36-character window over the output instead of looking for a label, so the display
    // language does not matter. Writing the bound as a sum also avoids unsigned wraparound when
    // the output is shorter than 36.
    for (std::size_t at = 0; at + 36 <= out->size(); ++at) {
        const std::string candidate = out->substr(at, 36);
        // A GUID is grouped 8-4-4-4-12, so its first two hyphens stand at offsets 8 and 13.
        // Checking them rejects a long run of plain hex digits.
        if (std::all_of(candidate.begin(), candidate.end(), is_guid_char) && candidate[8] == '-' &&
            candidate[13] == '-')
            return json(text::lower_ascii(candidate));
    }
    return failure(platform::win_error::invalid_parameter, "无法读取活动电源计划");
}

ActionResult write_power_scheme(Platform& platform, const Change&, const json& state) {
    if (!state.is_string())
        return {false, "记录中没有电源计划"};
    return run_tool(platform, {"powercfg", "/setactive", state.get<std::string>()});
}

// ---- files ---------------------------------------------------------------------------------

Result<json> read_file_state(Platform& platform, const Change& change) {
    const auto kind = platform.files().kind(change.target);
    if (kind == platform::FileKind::missing)
        return json(nullptr);
    auto bytes = platform.files().read_file(change.target);
    if (!bytes)
        return bytes.error();
    return file_state(*bytes);
}

ActionResult write_file_state(Platform& platform, const Change& change, const json& state) {
    if (state.is_null()) {
        // A file that is already missing is in the requested state, so nothing is removed and the
        // undo succeeds.
        if (platform.files().kind(change.target) == platform::FileKind::missing)
            return {true, "完成"};
        return from_status(platform.files().remove_file(change.target));
    }
    // Decoding comes first, so a damaged record is refused before the present file is overwritten.
    const auto bytes = file_bytes_of(state);
    if (!bytes)
        return {false, "记录中的文件内容无法识别"};
    return from_status(platform.files().write_file(change.target, *bytes));
}

// ---- power settings, hibernation, optional features, running services ---------------------

// Each line of a tool's output, trimmed.
std::vector<std::string> lines_of(const std::string& out) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    // Yields one more line after a final newline: "a\n" gives "a" and "", and empty input gives a
    // single empty line. Callers skip lines that do not match, so the extra one does no harm.
    while (from <= out.size()) {
        std::size_t end = out.find('\n', from);
        if (end == std::string::npos)
            end = out.size();
        lines.push_back(text::trimmed(out.substr(from, end - from)));
        from = end + 1;
    }
    return lines;
}

// "SCHEME\\SUBGROUP\\SETTING" as its three parts.
std::optional<std::array<std::string, 3>> setting_parts(const std::string& target) {
    std::array<std::string, 3> parts;
    std::size_t from = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t cut = target.find('\\', from);
        // The first two parts must be followed by a backslash and the third must not. "a\b" fails
        // at the second part and "a\b\c\d" at the third.
        if ((i < 2) == (cut == std::string::npos))
            return std::nullopt;
        parts[i] = target.substr(from, cut == std::string::npos ? cut : cut - from);
        if (parts[i].empty())
            return std::nullopt;
        // After the third part cut is npos and this wraps to 0, but the loop ends there, so the
        // value is not used.
        from = cut + 1;
    }
    return parts;
}

bool names_missing_power_setting(const std::string& words) {
    return text::contains_ignoring_case(words, "does not exist") ||
           words.find("不存在") != std::string::npos;
}

// powercfg /q SCHEME SUBGROUP SETTING prints "Current AC Power Setting Index: 0x00000064"
// ("当前交流电源设置索引: 0x00000064") and the same for DC.
Result<json> read_power_setting(Platform& platform, const Change& change) {
    // The target names the scheme, subgroup and setting, while change.name selects mains or
    // battery power. Each side is therefore a change of its own, read and restored separately.
    const auto parts = setting_parts(change.target);
    if (!parts || (change.name != "ac" && change.name != "dc"))
        return failure(platform::win_error::invalid_parameter, "无法识别的电源设置");
    auto out = tool_output(platform, {"powercfg", "/q", (*parts)[0], (*parts)[1], (*parts)[2]});
    if (!out) {
        if (names_missing_power_setting(out.error().text))
            return json(nullptr);
        return out.error();
    }
    const bool ac = change.name == "ac";
    for (const std::string& line : lines_of(*out)) {
        // Both output languages are accepted. The label has to name the right supply, since the AC
        // and DC lines otherwise look the same and the wrong index would be recorded.
        const bool labelled =
            ac ? text::contains_ignoring_case(line, "Current AC Power Setting Index") ||
                     line.find("当前交流电源设置索引") != std::string::npos
               : text::contains_ignoring_case(line, "Current DC Power Setting Index") ||
                     line.find("当前直流电源设置索引") != std::string::npos;
        // Searches from the right, as the index ends the line. The position found in the
        // lower-case copy is then applied to the original line.
        const std::size_t hex = text::lower_ascii(line).rfind("0x");
        if (!labelled || hex == std::string::npos)
            continue;
        const std::string digits = line.substr(hex + 2);
        // At most eight hex digits, a 32-bit value, so stoull cannot overflow. An odd number on
        // the right line ends the search and is reported as unreadable.
        if (digits.empty() || digits.size() > 8 ||
            !std::all_of(digits.begin(), digits.end(),
                         [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
            break;
        // Stored as an unsigned number: 0x00000064 becomes 100. write_power_setting insists on
        // that type and passes "100", since powercfg takes the index in decimal.
        return json(static_cast<std::uint64_t>(std::stoull(digits, nullptr, 16)));
    }
    return failure(platform::win_error::invalid_parameter, "无法读取电源设置的当前值");
}

ActionResult write_power_setting(Platform& platform, const Change& change, const json& state) {
    const auto parts = setting_parts(change.target);
    // A null state, meaning the setting did not exist, fails the number test and is refused.
    if (!state.is_number_unsigned() || !parts)
        return {false, "电源设置已不存在，无法恢复"};
    return run_tool(
        platform,
        {"powercfg", change.name == "ac" ? "/setacvalueindex" : "/setdcvalueindex", (*parts)[0],
         (*parts)[1], (*parts)[2], std::to_string(state.get<std::uint64_t>())});
}

constexpr const char* kPowerKey = "SYSTEM\\CurrentControlSet\\Control\\Power";

// powercfg /h keeps its state in the Power key's HibernateEnabled value. Without the value the
// state is unknown: the change is then journaled as irreversible rather than guessed.
Result<json> read_hibernation(Platform& platform, const Change&) {
    auto key = platform.registry().open_key(Hive::local_machine, kPowerKey, RegAccess::read);
    if (!key)
        return key.error();
    auto value = (*key)->query_value("HibernateEnabled");
    if (!value)
        return value.error();
    // The number field is meaningful for a dword, so another type is reported as unreadable
    // instead of being taken as "off".
    if (value->type != RegType::dword)
        return failure(platform::win_error::invalid_parameter, "无法读取休眠状态");
    // These are the words "powercfg /h" takes, so write_hibernation can pass the state straight
    // on.
    return json(value->number != 0 ? "on" : "off");
}

ActionResult write_hibernation(Platform& platform, const Change&, const json& state) {
    // Comparing JSON with a text is false for null and for numbers, so the get below is reached
    // with a string.
    if (state != "on" && state != "off")
        return {false, "记录中没有休眠状态"};
    return run_tool(platform, {"powercfg", "/h", state.get<std::string>()});
}

// Exit codes are held as int. This code is above the largest int, so the cast gives the negative
// value -2146498548, which is what a comparison with the exit code needs.
constexpr int kUnknownFeature = static_cast<int>(0x800f080cu);

// dism /online /get-featureinfo prints "State : Enabled" ("状态 : 已启用"); a pending change
// counts as made.
Result<json> read_feature(Platform& platform, const Change& change) {
    auto out = tool_output(
        platform, {"dism", "/online", "/get-featureinfo", "/featurename:" + change.target});
    if (!out) {
        // The code may arrive as the exit code or only inside the message, so both are checked
        // before the feature is called absent.
        if (out.error().code == kUnknownFeature ||
            text::contains_ignoring_case(out.error().text, "0x800f080c"))
            return json(nullptr);
        return out.error();
    }
    for (const std::string& line : lines_of(*out)) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string label = text::trimmed(line.substr(0, colon));
        // The whole label must match, so other "label : value" lines of the answer are passed over
        // even if their value mentions enabling.
        if (text::lower_ascii(label) != "state" && label != "状态")
            continue;
        const std::string state = line.substr(colon + 1);
        // Substring tests let "Disabled" and "Disable Pending" give the same answer, as the
        // enabling words do below.
        if (text::contains_ignoring_case(state, "disable") ||
            state.find("禁用") != std::string::npos)
            return json("disabled");
        if (text::contains_ignoring_case(state, "enable") ||
            state.find("启用") != std::string::npos)
            return json("enabled");
        // The state line was found but its wording is unfamiliar; leaving the loop reports an
        // error instead of choosing one of the two states.
        break;
    }
    return failure(platform::win_error::invalid_parameter, "无法读取 Windows 功能的状态");
}

ActionResult write_feature(Platform& platform, const Change& change, const json& state) {
    if (state != "enabled" && state != "disabled")
        return {false, "Windows 功能已不存在，无法恢复"};
    // /norestart keeps dism from restarting the machine or asking to, so the restored state may
    // stay pending until the next restart; read_feature already counts that as made.
    return run_tool(platform,
                    {"dism", "/online", state == "enabled" ? "/enable-feature" : "/disable-feature",
                     "/featurename:" + change.target, "/norestart"});
}

// sc query prints "STATE              : 4  RUNNING"; a pending stop counts as stopped and a
// pending start as running.
Result<json> read_service_running(Platform& platform, const Change& change) {
    auto answer = service_answer(platform, "query", change.target);
    if (!answer)
        return answer.error();
    if (!*answer)
        return json(nullptr);
    for (const std::string& line : lines_of(**answer)) {
        if (!line.starts_with("STATE"))
            continue;
        const std::string state = text::trimmed(line.substr(line.find(':') + 1));
        // Only the leading digit of the state is read. 1 and 3 are stopped and stopping, 2 and 4
        // are starting and running; the paused states match neither pair and end in the error
        // below.
        if (state.starts_with("1") || state.starts_with("3"))
            return json("stopped");
        if (state.starts_with("2") || state.starts_with("4"))
            return json("running");
        break;
    }
    return failure(platform::win_error::invalid_parameter, "无法读取服务的运行状态");
}

ActionResult write_service_running(Platform& platform, const Change& change, const json& state) {
    if (state != "running" && state != "stopped")
        return {false, "服务已不存在，无法恢复运行状态"};
    return run_tool(platform, {"sc", state == "running" ? "start" : "stop", change.target});
}

// ---- the table of kinds --------------------------------------------------------------------

struct StateAccess {
    TargetKind kind;
    Result<json> (*read)(Platform&, const Change&);
    ActionResult (*write)(Platform&, const Change&, const json&);
};

// TargetKind::command has no row on purpose: read_state then reports the item as unreadable, and
// write_state answers with the change's instruction.
constexpr std::array<StateAccess, 11> kAccess{{
    {TargetKind::registry_value, read_registry_value, write_registry_value},
    {TargetKind::registry_key, read_registry_key, write_registry_key},
    {TargetKind::service, read_service, write_service},
    {TargetKind::task, read_task, write_task},
    {TargetKind::boot_element, read_boot_element, write_boot_element},
    {TargetKind::power_scheme, read_power_scheme, write_power_scheme},
    {TargetKind::file, read_file_state, write_file_state},
    {TargetKind::power_setting, read_power_setting, write_power_setting},
    {TargetKind::hibernation, read_hibernation, write_hibernation},
    {TargetKind::feature, read_feature, write_feature},
    {TargetKind::service_running, read_service_running, write_service_running},
}};

const StateAccess* access_of(TargetKind kind) {
    const auto row = std::find_if(kAccess.begin(), kAccess.end(),
                                  [kind](const StateAccess& a) { return a.kind == kind; });
    return row == kAccess.end() ? nullptr : &*row;
}

// ---- the table of command shapes -----------------------------------------------------------

using Args = std::vector<std::string>;

// The value after a switch such as /TN, or empty.
std::string after_switch(const Args& args, std::string_view name) {
    // Stops one short of the end, so a switch without a following value gives an empty string. The
    // name must be passed in lower case, because only the arguments are folded.
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (text::lower_ascii(args[i]) == name)
            return args[i + 1];
    }
    return {};
}

bool track_service(const Args& args, CommandPlan& plan) {
    // The arguments start at the verb, as in {"config", "Spooler", "start=", "disabled"}.
    // Requiring exactly four keeps out lines that set other options, which one start-type state
    // could not undo.
    if (args.size() != 4 || text::lower_ascii(args[2]) != "start=")
        return false;
    plan.change.target = args[1];
    // Folded to the lower-case words read_service returns.
    plan.planned = text::lower_ascii(args[3]);
    return true;
}

bool track_task(const Args& args, CommandPlan& plan) {
    plan.change.target = after_switch(args, "/tn");
    const bool enable = std::any_of(args.begin(), args.end(), [](const std::string& a) {
        return text::lower_ascii(a) == "/enable";
    });
    const bool disable = std::any_of(args.begin(), args.end(), [](const std::string& a) {
        return text::lower_ascii(a) == "/disable";
    });
    plan.planned = disable ? "disabled" : "enabled";
    // Exactly one of the two switches must be present. With both or neither the resulting state is
    // unclear, so the command is not tracked.
    return !plan.change.target.empty() && enable != disable;
}

// bcdedit /set [{current}] ELEMENT VALUE and bcdedit /deletevalue [{current}] ELEMENT.
bool track_boot(const Args& args, CommandPlan& plan) {
    Args rest(args.begin() + 1, args.end());
    // The entry identifier is optional and is removed when present. One other than {current} or
    // {default}, such as {bootmgr}, is refused, because read_boot_element looks at the {current}
    // block.
    if (!rest.empty() && rest.front().starts_with("{")) {
        const std::string id = text::lower_ascii(rest.front());
        if (id != "{current}" && id != "{default}")
            return false;
        rest.erase(rest.begin());
    }
    const bool set = text::lower_ascii(args[0]) == "/set";
    // After the verb and identifier, /set leaves an element and a value, and /deletevalue only an
    // element. "/set {current} nx OptIn" gives target "nx" and planned "OptIn".
    if (rest.size() != (set ? 2u : 1u))
        return false;
    plan.change.target = rest[0];
    // A deletion plans null, the same value read_boot_element returns for an absent element, so
    // the two can be compared.
    plan.planned = set ? json(rest[1]) : json(nullptr);
    return true;
}

bool track_scheme(const Args& args, CommandPlan& plan) {
    if (args.size() != 2)
        return false;
    // A machine has one active scheme, so the target is a constant and the GUID is the state. Two
    // switches in a row thus share one identity and count as changes to the same thing.
    plan.change.target = "active";
    plan.planned = text::lower_ascii(args[1]);
    return true;
}

// powercfg /setacvalueindex|/setdcvalueindex SCHEME SUBGROUP SETTING INDEX (decimal).
bool track_power_setting(const Args& args, CommandPlan& plan) {
    // Ten digits is the length of 4294967295, the largest 32-bit value, so stoull cannot overflow
    // and the range test below settles the rest. Signs and hex notation are refused.
    if (args.size() != 5 || args[4].empty() || args[4].size() > 10 ||
        !std::all_of(args[4].begin(), args[4].end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    for (std::size_t i = 1; i <= 3; ++i) {
        // The three names are joined with backslashes below, and setting_parts must split them
        // back into exactly three parts; an empty name or an embedded backslash would break that.
        if (args[i].empty() || args[i].find('\\') != std::string::npos)
            return false;
    }
    const std::uint64_t index = std::stoull(args[4]);
    if (index > 0xFFFFFFFFull)
        return false;
    plan.change.target = text::lower_ascii(args[1] + "\\" + args[2] + "\\" + args[3]);
    plan.change.name = text::lower_ascii(args[0]).find("setac") != std::string::npos ? "ac" : "dc";
    plan.planned = index;
    return true;
}

// powercfg /h on|off.
bool track_hibernation(const Args& args, CommandPlan& plan) {
    if (args.size() != 2)
        return false;
    const std::string state = text::lower_ascii(args[1]);
    if (state != "on" && state != "off")
        return false;
    // Hibernation is one switch for the whole machine, so a constant serves as the target and "on"
    // or "off" is the state.
    plan.change.target = "hibernate";
    plan.planned = state;
    return true;
}

// dism /online /enable-feature|/disable-feature /featurename:X [/norestart] [/all]: the whole
// line, as /online may come before the verb. Only the running system: an offline image
// (/image:) is no change to this machine's state that can be read back.
bool track_dism_feature(const Args& args, CommandPlan& plan) {
    bool online = false;
    // Empty until a verb is seen, which separates "no verb" from "disable" and lets a second verb
    // be refused.
    std::optional<bool> enable;
    for (const std::string& arg : args) {
        const std::string folded = text::lower_ascii(arg);
        if (folded == "/online") {
            online = true;
        } else if (folded == "/enable-feature" || folded == "/disable-feature") {
            if (enable)
                return false;
            enable = folded == "/enable-feature";
        } else if (folded.starts_with("/featurename:")) {
            // A second feature name is refused: one change holds one target, so undoing it would
            // restore only one of the two.
            if (!plan.change.target.empty())
                return false;
            // Cut from the original argument, not the folded copy, so the name keeps its case.
            plan.change.target = arg.substr(std::string_view("/featurename:").size());
        } else if (folded != "/norestart" && folded != "/all" && folded != "/quiet") {
            // An unfamiliar switch makes the line untracked; this is also what turns /image: away.
            return false;
        }
    }
    plan.planned = enable.value_or(false) ? "enabled" : "disabled";
    // Checked at the end because the switches may come in any order. Without /online, a verb and a
    // plain feature name the plan is refused, and classify_command drops what was filled in so
    // far.
    return online && enable && !plan.change.target.empty() &&
           plan.change.target.find_first_of(" \\/'\"") == std::string::npos;
}

// A script with one Enable-/Disable-WindowsOptionalFeature -FeatureName 'X' ... -Online.
bool track_script_feature(const Args& args, CommandPlan& plan) {
    const std::string script = platform::join_command_line(args);
    // Searches run on the folded copy, while the feature name is cut from the original text so
    // that its case survives.
    const std::string folded = text::lower_ascii(script);
    const auto count = [&](std::string_view word) {
        std::size_t n = 0;
        for (std::size_t at = folded.find(word); at != std::string::npos;
             at = folded.find(word, at + 1))
            ++n;
        return n;
    };
    const std::size_t disables = count("disable-windowsoptionalfeature");
    const std::size_t enables = count("enable-windowsoptionalfeature");
    // Each pattern must occur exactly once. A script that handles two features, or enables one and
    // disables another, cannot be described by a single target and state.
    if (disables + enables != 1 || count("-featurename '") != 1 || count("-online") != 1)
        return false;
    const std::size_t from =
        folded.find("-featurename '") + std::string_view("-featurename '").size();
    // The name runs to the next single quote. For -FeatureName 'X' that gives "X"; an unclosed or
    // empty quotation is refused.
    const std::size_t end = script.find('\'', from);
    if (end == std::string::npos || end == from)
        return false;
    plan.change.target = script.substr(from, end - from);
    plan.planned = disables == 1 ? "disabled" : "enabled";
    // Names containing a space, slash, backslash, double quote, % or $ are refused, and the script
    // is then treated as irreversible.
    return plan.change.target.find_first_of(" \\/\"%$") == std::string::npos;
}

// sc stop NAME and sc start NAME.
bool track_service_running(const Args& args, CommandPlan& plan) {
    // Exactly the verb and the name. A start line that passes extra arguments to the service is
    // not tracked, since an undo could not repeat them.
    if (args.size() != 2)
        return false;
    plan.change.target = args[1];
    plan.planned = text::lower_ascii(args[0]) == "stop" ? "stopped" : "running";
    return true;
}

}  // namespace

// ---- what the tools answer -----------------------------------------------------------------

// One answer of a tool; "%%" in a text stands for the command's target.
struct Answer {
    int code = 0;
    std::string_view out;
    std::string_view err;
};

// What a tool says for each outcome, used by tool_answer in place of running it. tool_answer tests
// the outcomes in a fixed order and the flags here change that order for tools that check rights
// or targets differently.
struct ToolAnswers {
    // needs_admin reports this flag for the plan.
    bool admin_only;
    bool refuses_first;  // refuses a standard user before it looks the target up
    bool needs_target;   // refuses an absent target (otherwise only the removal of one)
    Answer denied;
    Answer missing;
    Answer unchanged;  // code 0: the tool does the same as for a change
    Answer done;
};

namespace {

constexpr int kElevation = 740;
constexpr std::string_view kDismTitle = "\nDeployment Image Servicing and Management tool\n\n";

constexpr Answer kScMissing{platform::win_error::service_does_not_exist,
                            "[SC] OpenService FAILED 1060:\n\nThe specified service does not "
                            "exist as an installed service.\n\n",
                            {}};
constexpr Answer kScDenied{
    platform::win_error::access_denied, "[SC] OpenService FAILED 5:\n\nAccess is denied.\n\n", {}};
constexpr Answer kScNone{};

constexpr ToolAnswers kScConfig{true,
                                false,
                                true,
                                kScDenied,
                                kScMissing,
                                kScNone,
                                {0, "[SC] ChangeServiceConfig SUCCESS\n", {}}};
// Stopping a service that is not running is an error for sc, so the unchanged answer has a nonzero
// code. The success text shows STOP_PENDING, which read_service_running counts as stopped.
constexpr ToolAnswers kScStop{
    true,
    false,
    true,
    kScDenied,
    kScMissing,
    {platform::win_error::service_not_active,
     "[SC] ControlService FAILED 1062:\n\nThe service has not been started.\n\n",
     {}},
    {0,
     "\nSERVICE_NAME: %%\n        TYPE               : 10  WIN32_OWN_PROCESS\n"
     "        STATE              : 3  STOP_PENDING\n"
     "                                (STOPPABLE, NOT_PAUSABLE, ACCEPTS_SHUTDOWN)\n"
     "        WIN32_EXIT_CODE    : 0  (0x0)\n        SERVICE_EXIT_CODE  : 0  (0x0)\n"
     "        CHECKPOINT         : 0x0\n        WAIT_HINT          : 0x0\n",
     {}}};
// Mirrors the stop answers: starting a running service fails with 1056, and the START_PENDING
// shown on success reads back as running.
constexpr ToolAnswers kScStart{
    true,
    false,
    true,
    kScDenied,
    kScMissing,
    {1056,
     "[SC] StartService FAILED 1056:\n\nAn instance of the service is already running.\n\n",
     {}},
    {0,
     "\nSERVICE_NAME: %%\n        TYPE               : 10  WIN32_OWN_PROCESS\n"
     "        STATE              : 2  START_PENDING\n"
     "                                (NOT_STOPPABLE, NOT_PAUSABLE, IGNORES_SHUTDOWN)\n"
     "        WIN32_EXIT_CODE    : 0  (0x0)\n        SERVICE_EXIT_CODE  : 0  (0x0)\n"
     "        CHECKPOINT         : 0x0\n        WAIT_HINT          : 0x7d0\n",
     {}}};
constexpr ToolAnswers kSchtasksChange{
    true,
    false,
    true,
    {1, {}, "ERROR: Access is denied.\n"},
    {1, {}, "ERROR: The system cannot find the file specified.\n"},
    {},
    {0, "SUCCESS: The parameters of scheduled task \"%%\" have been changed.\n", {}}};
constexpr Answer kBcdDenied{
    1, {}, "The boot configuration data store could not be opened.\nAccess is denied.\n"};
constexpr Answer kBcdDone{0, "The operation completed successfully.\n", {}};
// Setting an element that is not there yet succeeds, so needs_target is false and the missing
// answer stays empty.
constexpr ToolAnswers kBcdSet{true, true, false, kBcdDenied, {}, {}, kBcdDone};
// needs_target is false here too, yet the missing answer is still reached: a deletion plans null,
// and tool_answer refuses to remove what is already absent.
constexpr ToolAnswers kBcdDelete{
    true,
    true,
    false,
    kBcdDenied,
    {1,
     {},
     "An error occurred while attempting to delete the specified data element.\nElement not "
     "found.\n"},
    {},
    kBcdDone};
constexpr ToolAnswers kPowercfgScheme{false, false, false, {}, {}, {}, {0, {}, {}}};
constexpr ToolAnswers kPowercfgSetting{
    false,
    false,
    true,
    {},
    {1, "The power scheme, subgroup or setting specified does not exist.\n", {}},
    {},
    {0, {}, {}}};
// An unchanged state has code 0, so turning hibernation on when it is already on gets the ordinary
// success answer.
constexpr ToolAnswers kPowercfgHibernate{
    true,
    true,
    false,
    {1,
     "An unexpected error condition has occurred.  Unable to perform operation.  You may not "
     "have permission to perform this operation.\n",
     {}},
    {},
    {},
    {0, {}, {}}};
constexpr Answer kDismDenied{kElevation,
                             "\nDeployment Image Servicing and Management tool\n\nError: 740\n\n"
                             "Elevated permissions are required to run DISM.\nUse an elevated "
                             "command prompt to complete these tasks.\n",
                             {}};
// The doubled percent sign is replaced with the feature name from the plan when the answer is
// produced.
constexpr Answer kDismMissing{kUnknownFeature,
                              "\nDeployment Image Servicing and Management tool\n\n"
                              "Error: 0x800f080c\n\nFeature name %% is unknown.\nA Windows "
                              "feature name was not recognized.\nUse the /Get-Features option "
                              "to find the name of the feature in the image and try the "
                              "command again.\n",
                              {}};
constexpr ToolAnswers kDismDisable{
    true,
    true,
    true,
    kDismDenied,
    kDismMissing,
    {},
    {0,
     "\nDeployment Image Servicing and Management tool\n\nDisabling feature(s)\n"
     "[==========================100.0%==========================]\n"
     "The operation completed successfully.\n",
     {}}};
constexpr ToolAnswers kDismEnable{
    true,
    true,
    true,
    kDismDenied,
    kDismMissing,
    {},
    {0,
     "\nDeployment Image Servicing and Management tool\n\nEnabling feature(s)\n"
     "[==========================100.0%==========================]\n"
     "The operation completed successfully.\n",
     {}}};
// The program's own feature script: it prints OK, or MISSING for a feature the system lacks.
constexpr ToolAnswers kFeatureScript{
    true,
    true,
    true,
    {1, {}, "Disable-WindowsOptionalFeature : The requested operation requires elevation.\n"},
    {0, "MISSING\n", {}},
    {},
    {0, "OK\n", {}}};

// One recognized form of a command line. A row is chosen by program and word; its effect then
// decides whether the tracker builds a restorable change or the command is kept as a plain one.
struct ShapeRow {
    std::string_view program;  // lower case, without ".exe"
    // An argument that marks the shape (lower case); inside a PowerShell script, a word of the
    // script. "*" takes any arguments, "" none at all.
    std::string_view word;
    // Tracked rows need a tracker, because classify_command calls it without a null check; for the
    // other effects it stays null.
    Effect effect;
    // Read for tracked rows alone; other commands keep TargetKind::command.
    TargetKind kind;
    // Empty leaves the generic instruction in place.
    std::string_view instruction;
    // Fills the change's target and the planned state, and returns false for a usage it cannot
    // describe. It may leave the plan half filled in that case, as the caller discards it.
    bool (*track)(const Args&, CommandPlan&);
    // Null makes needs_admin false and lets tool_answer give a silent success.
    const ToolAnswers* answers = nullptr;
    bool whole_line = false;  // the tracker reads the whole line, not only from the verb on
};

constexpr TargetKind kCmd = TargetKind::command;
using TK = TargetKind;

// The first matching row wins, so order carries meaning. Narrow words must stand above the wide
// ones that contain them, such as "remove-appxpackage" above "remove-", and a "*" row must be the
// last for its program. A program or argument without a row falls back to irreversible.
constexpr ShapeRow kShapes[] = {
    {"sc", "config", Effect::tracked, TK::service, {}, track_service, &kScConfig},
    {"sc", "qc", Effect::read_only, kCmd, {}, nullptr},
    {"sc", "query", Effect::read_only, kCmd, {}, nullptr},
    {"sc", "sdshow", Effect::read_only, kCmd, {}, nullptr},
    {"sc", "stop", Effect::tracked, TK::service_running, {}, track_service_running, &kScStop},
    {"sc", "start", Effect::tracked, TK::service_running, {}, track_service_running, &kScStart},
    {"schtasks", "/change", Effect::tracked, TK::task, {}, track_task, &kSchtasksChange},
    {"schtasks", "/query", Effect::read_only, kCmd, {}, nullptr},
    {"bcdedit", "/set", Effect::tracked, TK::boot_element, {}, track_boot, &kBcdSet},
    {"bcdedit", "/deletevalue", Effect::tracked, TK::boot_element, {}, track_boot, &kBcdDelete},
    {"bcdedit", "/enum", Effect::read_only, kCmd, {}, nullptr},
    {"bcdedit", "", Effect::read_only, kCmd, {}, nullptr},
    {"powercfg",
     "/setactive",
     Effect::tracked,
     TK::power_scheme,
     {},
     track_scheme,
     &kPowercfgScheme},
    {"powercfg", "/s", Effect::tracked, TK::power_scheme, {}, track_scheme, &kPowercfgScheme},
    {"powercfg", "/getactivescheme", Effect::read_only, kCmd, {}, nullptr},
    {"powercfg", "/list", Effect::read_only, kCmd, {}, nullptr},
    {"powercfg", "/l", Effect::read_only, kCmd, {}, nullptr},
    {"powercfg", "/q", Effect::read_only, kCmd, {}, nullptr},
    {"powercfg", "/query", Effect::read_only, kCmd, {}, nullptr},
    {"powercfg", "/a", Effect::read_only, kCmd, {}, nullptr},
    {"powercfg",
     "/h",
     Effect::tracked,
     TK::hibernation,
     {},
     track_hibernation,
     &kPowercfgHibernate},
    {"powercfg",
     "/hibernate",
     Effect::tracked,
     TK::hibernation,
     {},
     track_hibernation,
     &kPowercfgHibernate},
    {"powercfg",
     "/setacvalueindex",
     Effect::tracked,
     TK::power_setting,
     {},
     track_power_setting,
     &kPowercfgSetting},
    {"powercfg",
     "/setdcvalueindex",
     Effect::tracked,
     TK::power_setting,
     {},
     track_power_setting,
     &kPowercfgSetting},
    {"powercfg", "/changename", Effect::irreversible, kCmd, kPlanInstruction, nullptr},
    {"powercfg", "/duplicatescheme", Effect::irreversible, kCmd, kPlanInstruction, nullptr},
    {"powercfg", "/import", Effect::irreversible, kCmd, kPlanInstruction, nullptr},
    {"dism",
     "/disable-feature",
     Effect::tracked,
     TK::feature,
     {},
     track_dism_feature,
     &kDismDisable,
     true},
    {"dism",
     "/enable-feature",
     Effect::tracked,
     TK::feature,
     {},
     track_dism_feature,
     &kDismEnable,
     true},
    {"dism", "/get-featureinfo", Effect::read_only, kCmd, {}, nullptr},
    {"dism", "/get-features", Effect::read_only, kCmd, {}, nullptr},
    {"reg", "export", Effect::irreversible, kCmd, kExportInstruction, nullptr},
    {"reg", "query", Effect::read_only, kCmd, {}, nullptr},
    {"ipconfig", "/flushdns", Effect::transient, kCmd, {}, nullptr},
    {"ipconfig", "*", Effect::read_only, kCmd, {}, nullptr},
    {"taskkill", "*", Effect::transient, kCmd, {}, nullptr},
    {"explorer", "*", Effect::transient, kCmd, {}, nullptr},
    {"cmd", "explorer.exe", Effect::transient, kCmd, {}, nullptr},
    {"ping", "*", Effect::read_only, kCmd, {}, nullptr},
    {"nvidia-smi", "*", Effect::read_only, kCmd, {}, nullptr},
    {"powershell", "remove-appxpackage", Effect::irreversible, kCmd, kAppInstruction, nullptr},
    {"powershell",
     "windowsoptionalfeature",
     Effect::tracked,
     TK::feature,
     {},
     track_script_feature,
     &kFeatureScript},
    {"powershell", "checkpoint-computer", Effect::irreversible, kCmd, kRestorePointInstruction,
     nullptr},
    {"powershell", "disable-scheduledtask", Effect::irreversible, kCmd, kTasksInstruction, nullptr},
    {"powershell", "set-ciminstance", Effect::irreversible, kCmd, kUsbPowerInstruction, nullptr},
    // Any other script that changes something; only pure queries pass as read-only.
    {"powershell", "new-item", Effect::irreversible, kCmd, kGenericInstruction, nullptr},
    {"powershell", "set-", Effect::irreversible, kCmd, kGenericInstruction, nullptr},
    {"powershell", "remove-", Effect::irreversible, kCmd, kGenericInstruction, nullptr},
    {"powershell", "disable-", Effect::irreversible, kCmd, kGenericInstruction, nullptr},
    {"powershell", "enable-", Effect::irreversible, kCmd, kGenericInstruction, nullptr},
    {"powershell", "*", Effect::read_only, kCmd, {}, nullptr},
};

// Makes the name comparable with the table: "C:\Windows\System32\SC.EXE" becomes "sc". Folding
// comes before the suffix test so that ".EXE" is removed as well.
std::string program_of(const std::string& argv0) {
    std::string name = argv0.substr(
        argv0.find_last_of("\\/") == std::string::npos ? 0 : argv0.find_last_of("\\/") + 1);
    name = text::lower_ascii(name);
    if (name.ends_with(".exe"))
        name.resize(name.size() - 4);
    return name;
}

bool shape_matches(const ShapeRow& row, const Args& args) {
    if (row.word == "*")
        return true;
    // An empty word stands for the bare program: "bcdedit" alone only lists, while "bcdedit" with
    // unknown arguments must not pass as read-only.
    if (row.word.empty())
        return args.empty();
    // A script may arrive as one long argument, so its words are searched inside each argument.
    if (row.program == "powershell") {
        return std::any_of(args.begin(), args.end(), [&](const std::string& a) {
            return text::lower_ascii(a).find(row.word) != std::string::npos;
        });
    }
    // For other programs the whole argument must match; otherwise "/s" would also match
    // "/setactive" and "/setacvalueindex".
    return std::any_of(args.begin(), args.end(),
                       [&](const std::string& a) { return text::lower_ascii(a) == row.word; });
}

// The verb first: the trackers read their arguments from the verb on.
Args from_verb(const Args& args, std::string_view word) {
    const auto at = std::find_if(args.begin(), args.end(), [&](const std::string& a) {
        return text::lower_ascii(a) == word;
    });
    // When no argument equals the word, the full list is returned. The PowerShell feature row
    // relies on this: its word is found inside the script, and its tracker needs the entire line.
    return Args(at == args.end() ? args.begin() : at, args.end());
}

std::string hex_of(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Iterating as unsigned char keeps both halves between 0 and 15; a negative char would index
    // outside the digits. Byte 0xAF gives "af".
    for (const unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

std::optional<std::string> bytes_of_hex(const std::string& hex) {
    // Two digits make one byte, so an odd length means a damaged record. An empty text is valid
    // and gives no bytes, which lets an empty file be restored.
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        // sscanf alone is too lenient, since it skips blanks and accepts a sign: " 5" would read
        // as 5. The two digit tests reject such pairs.
        if (std::sscanf(hex.substr(i, 2).c_str(), "%2x", &value) != 1 ||
            !std::isxdigit(static_cast<unsigned char>(hex[i])) ||
            !std::isxdigit(static_cast<unsigned char>(hex[i + 1])))
            return std::nullopt;
        out += static_cast<char>(value);
    }
    return out;
}

}  // namespace

// A case-insensitive key for the thing changed, leaving out its states: value "Run" under
// "HKCU\Software\A" gives "registry_value|hkcu\software\a|run". The "|32" suffix separates the
// same path in the 32-bit view, which can be a different place.
std::string Change::identity() const {
    return std::string(kind_name(kind)) + '|' + text::lower_ascii(target) + '|' +
           text::lower_ascii(name) + (wow64_32 ? "|32" : "");
}

const char* kind_name(TargetKind kind) {
    return row_of(kind).name;
}

const char* kind_label(TargetKind kind) {
    return row_of(kind).label;
}

json change_to_json(const Change& change) {
    json out = {{"kind", kind_name(change.kind)}, {"target", change.target}};
    // An empty name is meaningful for a registry value, where it stands for the key's default
    // value, so it is written; other kinds leave an empty name out.
    if (change.kind == TargetKind::registry_value || !change.name.empty())
        out["name"] = change.name;
    // Written only for the 32-bit view; change_from_json takes a missing entry as the native one.
    if (change.wow64_32)
        out["view"] = "32";
    // Either the two states or the instruction is stored, not both, since a change that cannot be
    // undone has no state to return to.
    if (change.reversible()) {
        out["before"] = change.before;
        out["after"] = change.after;
    } else {
        out["instruction"] = change.instruction;
    }
    return out;
}

// Kind and target are required and the kind must be known; otherwise the record yields nothing
// instead of a half-filled change.
std::optional<Change> change_from_json(const json& object) {
    if (!object.is_object() || !object.contains("kind") || !object["kind"].is_string() ||
        !object.contains("target") || !object["target"].is_string())
        return std::nullopt;
    const std::string kind = object["kind"].get<std::string>();
    const auto row = std::find_if(kKinds.begin(), kKinds.end(),
                                  [&](const KindRow& r) { return kind == r.name; });
    if (row == kKinds.end())
        return std::nullopt;
    Change change;
    change.kind = row->kind;
    change.target = object["target"].get<std::string>();
    if (object.contains("name") && object["name"].is_string())
        change.name = object["name"].get<std::string>();
    change.wow64_32 = object.value("view", "") == "32";
    // A missing state reads as null, the same value that stands for an absent target.
    change.before = object.value("before", json(nullptr));
    change.after = object.value("after", json(nullptr));
    if (object.contains("instruction") && object["instruction"].is_string())
        change.instruction = object["instruction"].get<std::string>();
    return change;
}

std::string change_title(const Change& change) {
    switch (change.kind) {
        case TargetKind::registry_value:
            // Shows a placeholder for the key's default value, whose name is empty.
            return change.target + "\\" + (change.name.empty() ? "(默认)" : change.name);
        case TargetKind::service:
            return "服务 " + change.target;
        case TargetKind::task:
            return "计划任务 " + change.target;
        case TargetKind::boot_element:
            return "启动配置 " + change.target;
        case TargetKind::power_scheme:
            return "活动电源计划";
        case TargetKind::power_setting: {
            // Shows the setting, its plan and the supply, and leaves out the subgroup. A target
            // that does not split into three parts is shown whole.
            const auto parts = setting_parts(change.target);
            return "电源计划设置 " +
                   (parts ? (*parts)[2] + "（计划 " + (*parts)[0] + "）" : change.target) +
                   (change.name == "ac" ? " 交流" : " 直流");
        }
        case TargetKind::hibernation:
            return "休眠";
        case TargetKind::feature:
            return "Windows 功能 " + change.target;
        case TargetKind::service_running:
            return "服务 " + change.target + " 运行状态";
        // Registry keys, files and commands come here; their target is already a path or a
        // readable line.
        default:
            return change.target;
    }
}

std::string state_text(TargetKind kind, const json& state) {
    // Handled before the kinds, so the cases below can assume a state that exists.
    if (state.is_null())
        return "不存在";
    switch (kind) {
        case TargetKind::registry_value: {
            const json data = state.value("data", json(nullptr));
            // Text is shown without JSON quotes; numbers and lists appear in their JSON form.
            return state.value("type", "") + " " +
                   (data.is_string() ? data.get<std::string>() : data.dump());
        }
        case TargetKind::registry_key:
            return "存在";
        case TargetKind::file: {
            const auto bytes = file_bytes_of(state);
            // Gives the size instead of the content. Hex "616263" decodes to three bytes and is
            // shown as 3.
            return std::to_string(bytes ? bytes->size() : 0) + " 字节";
        }
        default:
            return state.is_string() ? state.get<std::string>() : state.dump();
    }
}

// Success with null means the target is absent, and an error means its state is unknown. Callers
// must not turn the error into null, because writing null back removes the target.
Result<json> read_state(Platform& platform, const Change& change) {
    const StateAccess* access = access_of(change.kind);
    if (access == nullptr)
        return failure(platform::win_error::not_supported, "此项无法读取");
    return access->read(platform, change);
}

ActionResult write_state(Platform& platform, const Change& change, const json& state) {
    const StateAccess* access = access_of(change.kind);
    // Kinds without a writer fail with the change's own instruction, so the user is told what to
    // do by hand.
    if (access == nullptr)
        return {false, change.instruction};
    return access->write(platform, change, state);
}

// Compares two states of the same kind, by rules that differ with the JSON form.
bool same_state(TargetKind kind, const json& a, const json& b) {
    // Absent equals only absent, whatever the kind.
    if (a.is_null() || b.is_null())
        return a.is_null() == b.is_null();
    // Two existing keys count as equal even if their values differ; for this kind presence is what
    // is compared.
    if (kind == TargetKind::registry_key)
        return true;
    // States that are plain text are tool words or GUIDs, so "OptIn" equals "optin". Registry and
    // file data sit inside objects and are compared exactly below.
    if (a.is_string() && b.is_string())
        return text::lower_ascii(a.get<std::string>()) == text::lower_ascii(b.get<std::string>());
    return a == b;
}

// Runs nothing and reads no state: the result says what the command would change and which state
// it should lead to, and leaves the change's before and after unset.
CommandPlan classify_command(const std::vector<std::string>& argv) {
    CommandPlan plan;
    // The fallback is prepared first, with the full command line as its target, and is what an
    // empty, unknown or oddly used command gets.
    plan.change.kind = TargetKind::command;
    plan.change.target = platform::join_command_line(argv);
    plan.change.instruction = std::string(kGenericInstruction);
    if (argv.empty())
        return plan;
    const std::string program = program_of(argv[0]);
    const Args args(argv.begin() + 1, argv.end());
    for (const ShapeRow& row : kShapes) {
        if (row.program != program || !shape_matches(row, args))
            continue;
        if (row.effect == Effect::tracked) {
            // A separate plan, so that a tracker giving up halfway leaves no partial target or
            // kind in the fallback returned below.
            CommandPlan tracked;
            tracked.effect = Effect::tracked;
            tracked.change.kind = row.kind;
            tracked.answers = row.answers;
            if (row.track(row.whole_line ? args : from_verb(args, row.word), tracked))
                return tracked;
            return plan;  // a shape it knows, used in a way it does not: irreversible
        }
        plan.effect = row.effect;
        if (!row.instruction.empty())
            plan.change.instruction = std::string(row.instruction);
        return plan;
    }
    return plan;
}

// A plan without answers is reported as needing no administrator, which means only that no
// requirement is listed for it.
bool needs_admin(const CommandPlan& plan) {
    return plan.answers != nullptr && plan.answers->admin_only;
}

// An empty optional for before means the state is unknown, while a JSON null inside it means the
// target is absent. The result says whether the command would change anything along with the
// tool's code and text.
ToolAnswer tool_answer(const CommandPlan& plan, const std::optional<json>& before, bool allowed) {
    static constexpr ToolAnswers kSilent{false, false, false, {}, {}, {}, {0, {}, {}}};
    const ToolAnswers& answers = plan.answers != nullptr ? *plan.answers : kSilent;
    const auto said = [&](const Answer& answer, bool changes) {
        const auto fill = [&](std::string_view words) {
            std::string out(words);
            // Continues after the inserted target, so a "%%" inside the target itself is not
            // expanded again and the loop ends.
            for (std::size_t at = out.find("%%"); at != std::string::npos;
                 at = out.find("%%", at + plan.change.target.size()))
                out.replace(at, 2, plan.change.target);
            return out;
        };
        return ToolAnswer{{answer.code, fill(answer.out), fill(answer.err)}, changes};
    };
    // Tools that check rights first refuse here, before the target's absence could show. An
    // unknown state is refused here too, as it cannot be said whether the target exists.
    if (!allowed && (answers.refuses_first || !before))
        return said(answers.denied, false);
    const bool absent = before && before->is_null();
    // For a standard user "sc stop X" gets 1060 when X is absent and access denied when it exists,
    // because this test precedes the next one.
    if (absent && (answers.needs_target || plan.planned.is_null()))
        return said(answers.missing, false);
    if (!allowed)
        return said(answers.denied, false);
    // Applies only where the tool treats a repeated request as an error. With code 0 the call
    // falls through and reports a change even if the state was already the planned one.
    if (before && same_state(plan.change.kind, *before, plan.planned) &&
        answers.unchanged.code != 0)
        return said(answers.unchanged, false);
    return said(answers.done, true);
}

// Gives false in one case: the access list has allow entries for the Administrators group and none
// of them grants the right. Whatever cannot be read or is not stated counts as changeable.
bool service_changeable(Platform& platform, const std::string& service) {
    auto out = tool_output(platform, {"sc", "sdshow", service});
    if (!out)
        return true;
    // The access list: (A;;RIGHTS;;;TRUSTEE) entries after "D:". An administrator may change
    // the service's configuration when an entry for the Administrators group (BA) grants
    // SERVICE_CHANGE_CONFIG ("DC").
    const std::size_t dacl = out->find("D:");
    if (dacl == std::string::npos)
        return true;
    // The list ends where the audit part, "S:", begins; entries from there on record access and do
    // not grant it.
    const std::size_t dacl_end = out->find("S:", dacl);
    const std::string list =
        out->substr(dacl, dacl_end == std::string::npos ? std::string::npos : dacl_end - dacl);
    bool named = false;
    for (std::size_t at = list.find('('); at != std::string::npos; at = list.find('(', at + 1)) {
        const std::size_t end = list.find(')', at);
        if (end == std::string::npos)
            break;
        std::vector<std::string> fields;
        std::size_t from = at + 1;
        // Empty fields must be kept, since position carries the meaning: "A;;CCDCLC;;;BA" splits
        // into six fields, with the rights third and the trustee last. The final field ends at the
        // bracket, which moves from past end and stops the loop.
        for (std::size_t cut = list.find(';', from); from <= end; cut = list.find(';', from)) {
            const std::size_t stop = cut == std::string::npos || cut > end ? end : cut;
            fields.push_back(list.substr(from, stop - from));
            from = stop + 1;
        }
        if (fields.size() != 6 || fields[5] != "BA" || fields[0] != "A")
            continue;
        named = true;
        // Rights are two-letter codes, so the text is read in steps of two. "SDCC" is SD and CC; a
        // plain search would find a false "DC" across the pair.
        for (std::size_t i = 0; i + 1 < fields[2].size(); i += 2) {
            if (fields[2].compare(i, 2, "DC") == 0)
                return true;
        }
    }
    // Without an entry for the group nothing is known against the change, so it is allowed; with
    // one, reaching this point means the right was not granted.
    return !named;
}

Change unreadable_change(Change change) {
    // The title has to be built first, because it depends on the kind and name that the next lines
    // clear.
    change.target = change_title(change);
    change.name.clear();
    change.wow64_32 = false;
    // As a command the change has no writer, so an attempt to undo it returns the instruction
    // below.
    change.kind = TargetKind::command;
    change.before = nullptr;
    change.after = nullptr;
    change.instruction = "修改前的状态无法读取，此项无法自动撤销。";
    return change;
}

Change tree_removal_change(const std::string& path, const platform::TreeFigures& removed) {
    Change change;
    change.kind = TargetKind::command;
    // The path and figures go into the target text, since a removed tree has no recorded state
    // from which they could be shown later.
    change.target = "删除文件夹 " + path + "（" + std::to_string(removed.files) + " 个文件，" +
                    std::to_string(removed.bytes) + " 字节）";
    change.instruction = "已删除的文件无法自动恢复；如有需要，请从备份中找回。";
    return change;
}

// Expects the created keys from outermost to innermost, with the later ones lying inside the
// first. One change then covers them all, and write_registry_key removes them in reverse.
Change made_keys_change(Hive hive, const std::vector<std::string>& made, bool wow64_32) {
    Change change;
    change.kind = TargetKind::registry_key;
    change.wow64_32 = wow64_32;
    change.before = nullptr;
    change.after = json{{"values", json::object()}};
    // With nothing created the target stays empty, so callers should look at the list before using
    // the result.
    if (made.empty())
        return change;
    change.target = key_path(hive, made.front());
    json below = json::array();
    // Cuts the first path and its backslash off: "Software\A" and "Software\A\B\C" leave "B\C",
    // the relative form the removal expects.
    for (std::size_t i = 1; i < made.size(); ++i)
        below.push_back(made[i].substr(made.front().size() + 1));
    if (!below.empty())
        change.after["made"] = below;
    return change;
}

json reg_state(const RegValue& value) {
    return platform::reg_value_json(value);
}

// Checks the JSON type before each read, because records come from stored text; a mismatch gives
// no value instead of an exception.
std::optional<RegValue> reg_value_of(const json& state) {
    if (!state.is_object() || !state.contains("type") || !state["type"].is_string())
        return std::nullopt;
    const auto type = platform::reg_type_from_name(state["type"].get<std::string>());
    if (!type)
        return std::nullopt;
    const json data = state.value("data", json(nullptr));
    RegValue value;
    value.type = *type;
    // The type decides which field of RegValue is filled: text, number, strings or bytes.
    switch (*type) {
        case RegType::sz:
        case RegType::expand_sz:
            if (!data.is_string())
                return std::nullopt;
            value.text = data.get<std::string>();
            break;
        case RegType::dword:
        case RegType::qword:
            if (!data.is_number_unsigned() && !data.is_number_integer())
                return std::nullopt;
            value.number = data.get<std::uint64_t>();
            break;
        case RegType::multi_sz:
            if (!data.is_array())
                return std::nullopt;
            for (const json& item : data) {
                if (!item.is_string())
                    return std::nullopt;
                value.strings.push_back(item.get<std::string>());
            }
            break;
        // Binary and the remaining types keep their data as hex text, so an odd length or a stray
        // character makes the value unreadable.
        default: {
            if (!data.is_string())
                return std::nullopt;
            auto bytes = bytes_of_hex(data.get<std::string>());
            if (!bytes)
                return std::nullopt;
            value.bytes = std::move(*bytes);
        }
    }
    return value;
}

// Splits at the first backslash and keeps the case of the rest: "hklm\Software\A" gives the local
// machine hive and "Software\A". A root alone, "HKLM", gives an empty subkey.
std::optional<std::pair<Hive, std::string>> split_key_path(const std::string& path) {
    const std::size_t cut = path.find('\\');
    const std::string root = text::upper_ascii(path.substr(0, cut));
    const auto hive = std::find_if(kHiveNames.begin(), kHiveNames.end(),
                                   [&](const HiveName& h) { return root == h.name; });
    if (hive == kHiveNames.end())
        return std::nullopt;
    return std::pair{hive->hive, cut == std::string::npos ? std::string{} : path.substr(cut + 1)};
}

// Uses the short hive name, so a path given with "HKEY_LOCAL_MACHINE" comes back in its short form
// after split_key_path.
std::string key_path(Hive hive, const std::string& subkey) {
    std::string path = platform::hive_short_name(hive);
    if (!subkey.empty())
        path += "\\" + subkey;
    return path;
}

// Hex is used because a file may hold bytes that are not valid UTF-8, which a JSON string cannot
// carry.
json file_state(const std::string& bytes) {
    return {{"hex", hex_of(bytes)}};
}

std::optional<std::string> file_bytes_of(const json& state) {
    if (!state.is_object() || !state.contains("hex") || !state["hex"].is_string())
        return std::nullopt;
    return bytes_of_hex(state["hex"].get<std::string>());
}

}  // namespace pellucor::journal
