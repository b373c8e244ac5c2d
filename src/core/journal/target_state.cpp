#include "core/journal/target_state.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "core/journal/text_lines.h"
#include "core/shell/data_folder.h"
#include "core/shell/user_profiles.h"
#include "core/text.h"
#include "core/tweaks/optimize.h"
#include "platform/hex.h"
#include "platform/reg_value_json.h"
#include "platform/utf16.h"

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

struct KindRow {
    TargetKind kind;
    const char* name;
    const char* label;
};

constexpr std::array<KindRow, 13> kKinds{{
    {TargetKind::registry_value, "registry_value", "注册表值"},
    {TargetKind::registry_key, "registry_key", "注册表项"},
    {TargetKind::service, "service", "服务启动类型"},
    {TargetKind::task, "task", "计划任务"},
    {TargetKind::task_definition, "task_definition", "计划任务定义"},
    {TargetKind::boot_element, "boot_element", "启动配置"},
    {TargetKind::power_scheme, "power_scheme", "活动电源计划"},
    {TargetKind::file, "file", "文件"},
    {TargetKind::power_setting, "power_setting", "电源计划设置"},
    {TargetKind::hibernation, "hibernation", "休眠"},
    {TargetKind::feature, "feature", "Windows 功能"},
    {TargetKind::service_running, "service_running", "服务运行状态"},
    {TargetKind::command, "command", "不可撤销的命令"},
}};

const KindRow& row_of(TargetKind kind) {
    return *std::find_if(kKinds.begin(), kKinds.end(),
                         [kind](const KindRow& row) { return row.kind == kind; });
}

struct HiveName {
    const char* name;
    Hive hive;
};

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
    const auto split = split_key_path(change.target);
    if (!split)
        return failure(platform::win_error::invalid_parameter, "无法识别的注册表路径");
    auto key =
        platform.registry().open_key(split->first, split->second, RegAccess::read, view_of(change));
    if (!key && key.error().code == platform::win_error::file_not_found)
        return std::unique_ptr<platform::RegKey>{};
    return key;
}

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

ActionResult write_registry_value(Platform& platform, const Change& change, const json& state) {
    const auto split = split_key_path(change.target);
    if (!split)
        return {false, "无法识别的注册表路径: " + change.target};
    if (state.is_null()) {
        auto key = platform.registry().open_key(split->first, split->second, RegAccess::set_value,
                                                view_of(change));
        if (!key) {
            if (key.error().code == platform::win_error::file_not_found)
                return {true, "完成"};
            return {false, format_win_error(key.error())};
        }
        const auto deleted = (*key)->delete_value(change.name);
        if (!deleted && deleted.error().code == platform::win_error::file_not_found)
            return {true, "完成"};
        return from_status(deleted);
    }
    const auto value = reg_value_of(state);
    if (!value)
        return {false, "记录中的注册表数据无法识别"};
    auto key = platform.registry().create_key(split->first, split->second, RegAccess::set_value,
                                              view_of(change));
    if (!key)
        return {false, format_win_error(key.error())};
    return from_status((*key)->set_value(change.name, *value));
}

Result<json> read_registry_key(Platform& platform, const Change& change) {
    auto key = open_if_present(platform, change);
    if (!key)
        return key.error();
    if (!*key)
        return json(nullptr);
    json values = json::object();
    for (std::uint32_t index = 0;; ++index) {
        auto value = (*key)->enum_value(index);
        if (!value)
            break;
        values[value->name] = reg_state(value->value);
    }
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
    if ((*key)->enum_value(0) || (*key)->enum_subkey(0))
        return {false, "注册表项中还有其他内容，未删除"};
    key->reset();
    const std::size_t cut = subkey.rfind('\\');
    const std::string parent_path = cut == std::string::npos ? "" : subkey.substr(0, cut);
    const std::string leaf = cut == std::string::npos ? subkey : subkey.substr(cut + 1);
    auto parent = platform.registry().open_key(hive, parent_path, RegAccess::all, view);
    if (!parent)
        return {false, format_win_error(parent.error())};
    return from_status((*parent)->delete_subkey(leaf));
}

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
    const json made =
        change.after.is_object() ? change.after.value("made", json::array()) : json::array();
    for (const json& below : made) {
        if (!below.is_string() || below.get<std::string>().empty() ||
            below.get<std::string>().find("..") != std::string::npos)
            return {false, "记录中的注册表路径无法识别"};
        chain.push_back(split->second + "\\" + below.get<std::string>());
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const ActionResult removed = remove_empty_key(platform, split->first, *it, view_of(change));
        if (!removed.ok)
            return removed;
    }
    return {true, "完成"};
}

// ---- console tools -------------------------------------------------------------------------

ActionResult run_tool(Platform& platform, const std::vector<std::string>& argv) {
    return _run(platform, argv);
}

// What `sc VERB NAME` prints; a service the machine does not have is no text (absent).
Result<std::optional<std::string>> service_answer(Platform& platform, const char* verb,
                                                  const std::string& service) {
    auto out = tool_output(platform, {"sc", verb, service});
    if (out)
        return std::optional<std::string>(std::move(*out));
    if (out.error().code == platform::win_error::service_does_not_exist ||
        names_missing_service(out.error().text))
        return std::optional<std::string>();
    return out.error();
}

Result<json> read_service(Platform& platform, const Change& change) {
    auto answer = service_answer(platform, "qc", change.target);
    if (!answer)
        return answer.error();
    if (!*answer)
        return json(nullptr);
    const std::string* out = &**answer;
    const std::size_t at = out->find("START_TYPE");
    if (at == std::string::npos)
        return failure(platform::win_error::invalid_parameter, "无法读取服务的启动类型");
    const std::size_t colon = out->find(':', at);
    const std::size_t end = out->find('\n', at);
    const std::string line = out->substr(colon + 1, end == std::string::npos ? end : end - colon);
    static constexpr std::array<const char*, 5> kByNumber = {"boot", "system", "auto", "demand",
                                                             "disabled"};
    const std::string digits = text::trimmed(line).substr(0, 1);
    if (digits.empty() || digits[0] < '0' || digits[0] > '4')
        return failure(platform::win_error::invalid_parameter, "无法读取服务的启动类型");
    std::string start = kByNumber[static_cast<std::size_t>(digits[0] - '0')];
    if (start == "auto" && line.find("DELAYED") != std::string::npos)
        start = "delayed-auto";
    return json(start);
}

ActionResult write_service(Platform& platform, const Change& change, const json& state) {
    if (!state.is_string())
        return {false, "服务已不存在，无法恢复启动类型"};
    return run_tool(platform, {"sc", "config", change.target, "start=", state.get<std::string>()});
}

bool task_not_found(const platform::SysError& error) {
    return text::contains_ignoring_case(error.text, "cannot find") ||
           error.text.find("找不到") != std::string::npos;
}

Result<json> read_task(Platform& platform, const Change& change) {
    auto out =
        tool_output(platform, {"schtasks", "/Query", "/TN", change.target, "/FO", "CSV", "/NH"});
    if (!out) {
        // "ERROR: The system cannot find the file specified.": no such task.
        if (task_not_found(out.error()))
            return json(nullptr);
        return out.error();
    }
    const std::string line = text::trimmed(*out);
    const std::size_t last = line.rfind(",\"");
    const std::string status = last == std::string::npos ? line : line.substr(last + 2);
    const bool disabled = text::contains_ignoring_case(status, "Disabled") ||
                          status.find("已禁用") != std::string::npos;
    return json(disabled ? "disabled" : "enabled");
}

ActionResult write_task(Platform& platform, const Change& change, const json& state) {
    if (!state.is_string())
        return {false, "计划任务已不存在，无法恢复"};
    return run_tool(platform, {"schtasks", "/Change", "/TN", change.target,
                               state.get<std::string>() == "disabled" ? "/DISABLE" : "/ENABLE"});
}

Result<json> read_task_definition(Platform& platform, const Change& change) {
    auto out = tool_output(platform, {"schtasks", "/Query", "/TN", change.target, "/XML"});
    if (!out)
        return task_not_found(out.error()) ? Result<json>(json(nullptr)) : out.error();
    return json{{"xml", *out}};
}

ActionResult write_task_definition(Platform& platform, const Change& change, const json& state) {
    if (state.is_null())
        return run_tool(platform, {"schtasks", "/Delete", "/TN", change.target, "/F"});
    if (!state.is_object() || !state.contains("xml") || !state["xml"].is_string())
        return {false, "记录中的计划任务定义无法识别"};
    return register_task(platform, change.target, state["xml"].get<std::string>());
}

// The element's value in the {current} loader's block of `bcdedit /enum`, or null.
Result<json> read_boot_element(Platform& platform, const Change& change) {
    auto out = tool_output(platform, {"bcdedit", "/enum", "{current}"});
    if (!out)
        return out.error();
    bool in_current = false;
    std::size_t from = 0;
    while (from <= out->size()) {
        std::size_t end = out->find('\n', from);
        if (end == std::string::npos)
            end = out->size();
        const std::string line = text::trimmed(out->substr(from, end - from));
        from = end + 1;
        if (line.empty() || line.starts_with("---"))
            continue;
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
    return json(nullptr);
}

ActionResult write_boot_element(Platform& platform, const Change& change, const json& state) {
    if (state.is_null())
        return run_tool(platform, {"bcdedit", "/deletevalue", "{current}", change.target});
    return run_tool(platform,
                    {"bcdedit", "/set", "{current}", change.target, state.get<std::string>()});
}

bool is_guid_char(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) || c == '-';
}

Result<json> read_power_scheme(Platform& platform, const Change&) {
    auto out = tool_output(platform, {"powercfg", "/getactivescheme"});
    if (!out)
        return out.error();
    for (std::size_t at = 0; at + 36 <= out->size(); ++at) {
        const std::string candidate = out->substr(at, 36);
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

// A change kept in line form reads and writes only its own lines; any other, the whole file.
Result<json> read_file_state(Platform& platform, const Change& change) {
    const auto kind = platform.files().kind(change.target);
    if (kind == platform::FileKind::missing)
        return json(nullptr);
    auto bytes = platform.files().read_file(change.target);
    if (!bytes)
        return bytes.error();
    if (is_line_state(change.after))
        return line_state_in(*bytes, change.after);
    if (is_line_state(change.before))
        return line_state_in(*bytes, change.before);
    return file_state(*bytes);
}

ActionResult write_file_state(Platform& platform, const Change& change, const json& state) {
    if (state.is_null()) {
        if (platform.files().kind(change.target) == platform::FileKind::missing)
            return {true, "完成"};
        return from_status(platform.files().remove_file(change.target));
    }
    if (is_line_state(state)) {
        std::string bytes;
        if (platform.files().kind(change.target) != platform::FileKind::missing) {
            auto live = platform.files().read_file(change.target);
            if (!live)
                return {false, format_win_error(live.error())};
            bytes = std::move(*live);
        }
        // A file edited line by line is someone else's (the hosts file): it keeps its security.
        return from_status(
            platform.files().rewrite_file(change.target, with_line_state(bytes, state)));
    }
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
        if ((i < 2) == (cut == std::string::npos))
            return std::nullopt;
        parts[i] = target.substr(from, cut == std::string::npos ? cut : cut - from);
        if (parts[i].empty())
            return std::nullopt;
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
        const bool labelled =
            ac ? text::contains_ignoring_case(line, "Current AC Power Setting Index") ||
                     line.find("当前交流电源设置索引") != std::string::npos
               : text::contains_ignoring_case(line, "Current DC Power Setting Index") ||
                     line.find("当前直流电源设置索引") != std::string::npos;
        const std::size_t hex = text::lower_ascii(line).rfind("0x");
        if (!labelled || hex == std::string::npos)
            continue;
        const std::string digits = line.substr(hex + 2);
        if (digits.empty() || digits.size() > 8 ||
            !std::all_of(digits.begin(), digits.end(),
                         [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
            break;
        return json(static_cast<std::uint64_t>(std::stoull(digits, nullptr, 16)));
    }
    return failure(platform::win_error::invalid_parameter, "无法读取电源设置的当前值");
}

ActionResult write_power_setting(Platform& platform, const Change& change, const json& state) {
    const auto parts = setting_parts(change.target);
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
    if (value->type != RegType::dword)
        return failure(platform::win_error::invalid_parameter, "无法读取休眠状态");
    return json(value->number != 0 ? "on" : "off");
}

ActionResult write_hibernation(Platform& platform, const Change&, const json& state) {
    if (state != "on" && state != "off")
        return {false, "记录中没有休眠状态"};
    return run_tool(platform, {"powercfg", "/h", state.get<std::string>()});
}

// dism /online /get-featureinfo prints "State : Enabled" ("状态 : 已启用"); a pending change
// counts as made.
Result<json> read_feature(Platform& platform, const Change& change) {
    auto out = tool_output(
        platform, {"dism", "/online", "/get-featureinfo", "/featurename:" + change.target});
    if (!out) {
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
        if (text::lower_ascii(label) != "state" && label != "状态")
            continue;
        const std::string state = line.substr(colon + 1);
        if (text::contains_ignoring_case(state, "disable") ||
            state.find("禁用") != std::string::npos)
            return json("disabled");
        if (text::contains_ignoring_case(state, "enable") ||
            state.find("启用") != std::string::npos)
            return json("enabled");
        break;
    }
    return failure(platform::win_error::invalid_parameter, "无法读取 Windows 功能的状态");
}

ActionResult write_feature(Platform& platform, const Change& change, const json& state) {
    if (state != "enabled" && state != "disabled")
        return {false, "Windows 功能已不存在，无法恢复"};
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

constexpr std::array<StateAccess, 12> kAccess{{
    {TargetKind::registry_value, read_registry_value, write_registry_value},
    {TargetKind::registry_key, read_registry_key, write_registry_key},
    {TargetKind::service, read_service, write_service},
    {TargetKind::task, read_task, write_task},
    {TargetKind::task_definition, read_task_definition, write_task_definition},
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

}  // namespace

ActionResult register_task(Platform& platform, const std::string& task_path,
                           const std::string& xml) {
    auto folder = core::ensure_data_folder(platform);
    if (!folder)
        return {false, format_win_error(folder.error())};
    const std::string file = *folder + "\\task-definition.xml";
    if (auto written =
            platform.files().write_file(file, "\xFF\xFE" + platform::utf16le_from_utf8(xml));
        !written)
        return {false, format_win_error(written.error())};
    ActionResult made =
        run_tool(platform, {"schtasks", "/Create", "/TN", task_path, "/XML", file, "/F"});
    (void)platform.files().remove_file(file);
    return made;
}

Result<std::string> tool_output(Platform& platform, const std::vector<std::string>& argv) {
    auto ran = run_command_text(platform, argv);
    if (!ran)
        return ran.error();
    if (ran->exit_code != 0) {
        std::string words = text::trimmed(ran->err.empty() ? ran->out : ran->err);
        return failure(ran->exit_code,
                       words.empty() ? "退出码 " + std::to_string(ran->exit_code) : words);
    }
    return ran->out;
}

namespace {

// A user's hive the program loads sits at HKU\\Pellucor_<SID>; it is the same hive Windows loads
// at HKU\\<SID> while the user is logged on, so both paths name one target.
std::string folded_target(TargetKind kind, const std::string& target) {
    std::string folded = text::lower_ascii(target);
    if (kind != TargetKind::registry_value && kind != TargetKind::registry_key)
        return folded;
    const std::string users = "hku\\";
    const std::string mounted = users + text::lower_ascii(core::kHiveMountPrefix);
    if (folded.starts_with(mounted))
        folded.erase(users.size(), mounted.size() - users.size());
    return folded;
}

}  // namespace

std::string Change::identity() const {
    return std::string(kind_name(kind)) + '|' + folded_target(kind, target) + '|' +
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
    if (change.kind == TargetKind::registry_value || !change.name.empty())
        out["name"] = change.name;
    if (change.wow64_32)
        out["view"] = "32";
    if (change.reversible()) {
        out["before"] = change.before;
        if (!change.unfinished)
            out["after"] = change.after;
    } else {
        out["instruction"] = change.instruction;
    }
    if (change.unfinished)
        out["unfinished"] = true;
    return out;
}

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
    change.before = object.value("before", json(nullptr));
    change.after = object.value("after", json(nullptr));
    if (object.contains("instruction") && object["instruction"].is_string())
        change.instruction = object["instruction"].get<std::string>();
    change.unfinished = object.contains("unfinished") && object["unfinished"] == true;
    return change;
}

std::string change_title(const Change& change) {
    switch (change.kind) {
        case TargetKind::registry_value:
            return change.target + "\\" + (change.name.empty() ? "(默认)" : change.name);
        case TargetKind::service:
            return "服务 " + change.target;
        case TargetKind::task:
        case TargetKind::task_definition:
            return "计划任务 " + change.target;
        case TargetKind::boot_element:
            return "启动配置 " + change.target;
        case TargetKind::power_scheme:
            return "活动电源计划";
        case TargetKind::power_setting: {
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
        default:
            return change.target;
    }
}

std::string state_text(TargetKind kind, const json& state) {
    if (state.is_null())
        return "不存在";
    switch (kind) {
        case TargetKind::registry_value: {
            const json data = state.value("data", json(nullptr));
            return state.value("type", "") + " " +
                   (data.is_string() ? data.get<std::string>() : data.dump());
        }
        case TargetKind::registry_key:
        case TargetKind::task_definition:
            return "存在";
        case TargetKind::file: {
            if (is_line_state(state))
                return line_state_text(state);
            const auto bytes = file_bytes_of(state);
            return std::to_string(bytes ? bytes->size() : 0) + " 字节";
        }
        default:
            return state.is_string() ? state.get<std::string>() : state.dump();
    }
}

Result<json> read_state(Platform& platform, const Change& change) {
    const StateAccess* access = access_of(change.kind);
    if (access == nullptr)
        return failure(platform::win_error::not_supported, "此项无法读取");
    return access->read(platform, change);
}

ActionResult write_state(Platform& platform, const Change& change, const json& state) {
    const StateAccess* access = access_of(change.kind);
    if (access == nullptr)
        return {false, change.instruction};
    return access->write(platform, change, state);
}

bool same_state(TargetKind kind, const json& a, const json& b) {
    if (a.is_null() || b.is_null())
        return a.is_null() == b.is_null();
    // A registered task reads back as Task Scheduler rewrites it: only its presence compares.
    if (kind == TargetKind::registry_key || kind == TargetKind::task_definition)
        return true;
    if (kind == TargetKind::file && (is_line_state(a) || is_line_state(b)))
        return same_line_state(a, b);
    if (a.is_string() && b.is_string())
        return text::lower_ascii(a.get<std::string>()) == text::lower_ascii(b.get<std::string>());
    return a == b;
}

Change unreadable_change(Change change) {
    change.target = change_title(change);
    change.name.clear();
    change.wow64_32 = false;
    change.kind = TargetKind::command;
    change.before = nullptr;
    change.after = nullptr;
    change.instruction = "修改前的状态无法读取，此项无法自动撤销。";
    return change;
}

Change tree_removal_change(const std::string& path, const platform::TreeFigures& removed) {
    Change change;
    change.kind = TargetKind::command;
    change.target = "删除文件夹 " + path + "（" + std::to_string(removed.files) + " 个文件，" +
                    std::to_string(removed.bytes) + " 字节）";
    change.instruction = "已删除的文件无法自动恢复；如有需要，请从备份中找回。";
    return change;
}

Change made_keys_change(Hive hive, const std::vector<std::string>& made, bool wow64_32) {
    Change change;
    change.kind = TargetKind::registry_key;
    change.wow64_32 = wow64_32;
    change.before = nullptr;
    change.after = json{{"values", json::object()}};
    if (made.empty())
        return change;
    change.target = key_path(hive, made.front());
    json below = json::array();
    for (std::size_t i = 1; i < made.size(); ++i)
        below.push_back(made[i].substr(made.front().size() + 1));
    if (!below.empty())
        change.after["made"] = below;
    return change;
}

json reg_state(const RegValue& value) {
    return platform::reg_value_json(value);
}

std::optional<RegValue> reg_value_of(const json& state) {
    if (!state.is_object() || !state.contains("type") || !state["type"].is_string())
        return std::nullopt;
    const auto type = platform::reg_type_from_name(state["type"].get<std::string>());
    if (!type)
        return std::nullopt;
    const json data = state.value("data", json(nullptr));
    RegValue value;
    value.type = *type;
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
        default: {
            if (!data.is_string())
                return std::nullopt;
            auto bytes = platform::hex_decode(data.get<std::string>());
            if (!bytes)
                return std::nullopt;
            value.bytes = std::move(*bytes);
        }
    }
    return value;
}

std::optional<std::pair<Hive, std::string>> split_key_path(const std::string& path) {
    const std::size_t cut = path.find('\\');
    const std::string root = text::upper_ascii(path.substr(0, cut));
    const auto hive = std::find_if(kHiveNames.begin(), kHiveNames.end(),
                                   [&](const HiveName& h) { return root == h.name; });
    if (hive == kHiveNames.end())
        return std::nullopt;
    return std::pair{hive->hive, cut == std::string::npos ? std::string{} : path.substr(cut + 1)};
}

std::string key_path(Hive hive, const std::string& subkey) {
    std::string path = platform::hive_short_name(hive);
    if (!subkey.empty())
        path += "\\" + subkey;
    return path;
}

json file_state(const std::string& bytes) {
    return {{"hex", platform::hex_encode(bytes)}};
}

std::optional<std::string> file_bytes_of(const json& state) {
    if (!state.is_object() || !state.contains("hex") || !state["hex"].is_string())
        return std::nullopt;
    return platform::hex_decode(state["hex"].get<std::string>());
}

}  // namespace pellucor::journal
