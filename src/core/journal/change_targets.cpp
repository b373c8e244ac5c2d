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

constexpr std::string_view kGenericInstruction = "此操作无法自动撤销，如需恢复请手动处理。";
constexpr std::string_view kAppInstruction =
    "已移除的应用无法自动恢复；如需使用，请从 Microsoft Store 重新安装。";
constexpr std::string_view kFeatureInstruction =
    "Windows 功能的更改无法自动撤销；如需恢复，请在“启用或关闭 Windows 功能”中重新勾选。";
constexpr std::string_view kRestorePointInstruction =
    "已创建还原点，无需撤销；不需要时可在“系统保护”中删除。";
constexpr std::string_view kExportInstruction =
    "已导出注册表备份文件，无需撤销；不需要时可直接删除该文件。";
constexpr std::string_view kHibernateInstruction =
    "休眠设置无法自动撤销；如需恢复，请以管理员身份运行 powercfg /h on。";
constexpr std::string_view kPowerSettingInstruction =
    "电源计划设置无法自动撤销；如需恢复，请在“电源选项”中还原计划默认设置。";
constexpr std::string_view kPlanInstruction =
    "新建或改名的电源计划会保留；不需要时可在“电源选项”中删除。";
constexpr std::string_view kTasksInstruction =
    "计划任务的批量更改无法自动撤销；如需恢复，请在“任务计划程序”中重新启用。";
constexpr std::string_view kUsbPowerInstruction =
    "USB 电源管理的更改无法自动撤销；如需恢复，请在设备管理器中重新勾选“允许计算机关闭此设备以"
    "节约电源”。";

struct KindRow {
    TargetKind kind;
    const char* name;
    const char* label;
};

constexpr std::array<KindRow, 8> kKinds{{
    {TargetKind::registry_value, "registry_value", "注册表值"},
    {TargetKind::registry_key, "registry_key", "注册表项"},
    {TargetKind::service, "service", "服务启动类型"},
    {TargetKind::task, "task", "计划任务"},
    {TargetKind::boot_element, "boot_element", "启动配置"},
    {TargetKind::power_scheme, "power_scheme", "活动电源计划"},
    {TargetKind::file, "file", "文件"},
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

Result<json> read_registry_value(Platform& platform, const Change& change) {
    const auto split = split_key_path(change.target);
    if (!split)
        return failure(platform::win_error::invalid_parameter, "无法识别的注册表路径");
    auto key =
        platform.registry().open_key(split->first, split->second, RegAccess::read, view_of(change));
    if (!key) {
        if (key.error().code == platform::win_error::file_not_found)
            return json(nullptr);
        return key.error();
    }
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
    const auto split = split_key_path(change.target);
    if (!split)
        return failure(platform::win_error::invalid_parameter, "无法识别的注册表路径");
    auto key =
        platform.registry().open_key(split->first, split->second, RegAccess::read, view_of(change));
    if (!key) {
        if (key.error().code == platform::win_error::file_not_found)
            return json(nullptr);
        return key.error();
    }
    json values = json::object();
    for (std::uint32_t index = 0;; ++index) {
        auto value = (*key)->enum_value(index);
        if (!value)
            break;
        values[value->name] = reg_state(value->value);
    }
    return json{{"values", values}};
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
    // A key the program made goes only while nothing has been put into it since.
    auto key =
        platform.registry().open_key(split->first, split->second, RegAccess::read, view_of(change));
    if (!key) {
        if (key.error().code == platform::win_error::file_not_found)
            return {true, "完成"};
        return {false, format_win_error(key.error())};
    }
    if ((*key)->enum_value(0) || (*key)->enum_subkey(0))
        return {false, "注册表项中还有其他内容，未删除"};
    key->reset();
    const std::size_t cut = split->second.rfind('\\');
    const std::string parent_path = cut == std::string::npos ? "" : split->second.substr(0, cut);
    const std::string leaf =
        cut == std::string::npos ? split->second : split->second.substr(cut + 1);
    auto parent =
        platform.registry().open_key(split->first, parent_path, RegAccess::all, view_of(change));
    if (!parent)
        return {false, format_win_error(parent.error())};
    return from_status((*parent)->delete_subkey(leaf));
}

// ---- console tools -------------------------------------------------------------------------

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

ActionResult run_tool(Platform& platform, const std::vector<std::string>& argv) {
    return _run(platform, argv);
}

Result<json> read_service(Platform& platform, const Change& change) {
    auto out = tool_output(platform, {"sc", "qc", change.target});
    if (!out) {
        if (out.error().code == platform::win_error::service_does_not_exist ||
            names_missing_service(out.error().text))
            return json(nullptr);
        return out.error();
    }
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

Result<json> read_task(Platform& platform, const Change& change) {
    auto out =
        tool_output(platform, {"schtasks", "/Query", "/TN", change.target, "/FO", "CSV", "/NH"});
    if (!out)
        return out.error();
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
        if (platform.files().kind(change.target) == platform::FileKind::missing)
            return {true, "完成"};
        return from_status(platform.files().remove_file(change.target));
    }
    const auto bytes = file_bytes_of(state);
    if (!bytes)
        return {false, "记录中的文件内容无法识别"};
    return from_status(platform.files().write_file(change.target, *bytes));
}

// ---- the table of kinds --------------------------------------------------------------------

struct StateAccess {
    TargetKind kind;
    Result<json> (*read)(Platform&, const Change&);
    ActionResult (*write)(Platform&, const Change&, const json&);
};

constexpr std::array<StateAccess, 7> kAccess{{
    {TargetKind::registry_value, read_registry_value, write_registry_value},
    {TargetKind::registry_key, read_registry_key, write_registry_key},
    {TargetKind::service, read_service, write_service},
    {TargetKind::task, read_task, write_task},
    {TargetKind::boot_element, read_boot_element, write_boot_element},
    {TargetKind::power_scheme, read_power_scheme, write_power_scheme},
    {TargetKind::file, read_file_state, write_file_state},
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
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (text::lower_ascii(args[i]) == name)
            return args[i + 1];
    }
    return {};
}

bool track_service(const Args& args, CommandPlan& plan) {
    if (args.size() != 4 || text::lower_ascii(args[2]) != "start=")
        return false;
    plan.change.target = args[1];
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
    return !plan.change.target.empty() && enable != disable;
}

// bcdedit /set [{current}] ELEMENT VALUE and bcdedit /deletevalue [{current}] ELEMENT.
bool track_boot(const Args& args, CommandPlan& plan) {
    Args rest(args.begin() + 1, args.end());
    if (!rest.empty() && rest.front().starts_with("{")) {
        const std::string id = text::lower_ascii(rest.front());
        if (id != "{current}" && id != "{default}")
            return false;
        rest.erase(rest.begin());
    }
    const bool set = text::lower_ascii(args[0]) == "/set";
    if (rest.size() != (set ? 2u : 1u))
        return false;
    plan.change.target = rest[0];
    plan.planned = set ? json(rest[1]) : json(nullptr);
    return true;
}

bool track_scheme(const Args& args, CommandPlan& plan) {
    if (args.size() != 2)
        return false;
    plan.change.target = "active";
    plan.planned = text::lower_ascii(args[1]);
    return true;
}

struct ShapeRow {
    std::string_view program;  // lower case, without ".exe"
    // An argument that marks the shape (lower case); inside a PowerShell script, a word of the
    // script. "*" takes any arguments, "" none at all.
    std::string_view word;
    Effect effect;
    TargetKind kind;
    std::string_view instruction;
    bool (*track)(const Args&, CommandPlan&);
};

constexpr TargetKind kCmd = TargetKind::command;

constexpr ShapeRow kShapes[] = {
    {"sc", "config", Effect::tracked, TargetKind::service, {}, track_service},
    {"sc", "qc", Effect::read_only, kCmd, {}, nullptr},
    {"sc", "query", Effect::read_only, kCmd, {}, nullptr},
    {"sc", "stop", Effect::transient, kCmd, {}, nullptr},
    {"sc", "start", Effect::transient, kCmd, {}, nullptr},
    {"schtasks", "/change", Effect::tracked, TargetKind::task, {}, track_task},
    {"schtasks", "/query", Effect::read_only, kCmd, {}, nullptr},
    {"bcdedit", "/set", Effect::tracked, TargetKind::boot_element, {}, track_boot},
    {"bcdedit", "/deletevalue", Effect::tracked, TargetKind::boot_element, {}, track_boot},
    {"bcdedit", "/enum", Effect::read_only, kCmd, {}, nullptr},
    {"bcdedit", "", Effect::read_only, kCmd, {}, nullptr},
    {"powercfg", "/setactive", Effect::tracked, TargetKind::power_scheme, {}, track_scheme},
    {"powercfg", "/s", Effect::tracked, TargetKind::power_scheme, {}, track_scheme},
    {"powercfg", "/getactivescheme", Effect::read_only, kCmd, {}, nullptr},
    {"powercfg", "/list", Effect::read_only, kCmd, {}, nullptr},
    {"powercfg", "/l", Effect::read_only, kCmd, {}, nullptr},
    {"powercfg", "/q", Effect::read_only, kCmd, {}, nullptr},
    {"powercfg", "/query", Effect::read_only, kCmd, {}, nullptr},
    {"powercfg", "/a", Effect::read_only, kCmd, {}, nullptr},
    {"powercfg", "/h", Effect::irreversible, kCmd, kHibernateInstruction, nullptr},
    {"powercfg", "/hibernate", Effect::irreversible, kCmd, kHibernateInstruction, nullptr},
    {"powercfg", "/setacvalueindex", Effect::irreversible, kCmd, kPowerSettingInstruction, nullptr},
    {"powercfg", "/setdcvalueindex", Effect::irreversible, kCmd, kPowerSettingInstruction, nullptr},
    {"powercfg", "/changename", Effect::irreversible, kCmd, kPlanInstruction, nullptr},
    {"powercfg", "/duplicatescheme", Effect::irreversible, kCmd, kPlanInstruction, nullptr},
    {"powercfg", "/import", Effect::irreversible, kCmd, kPlanInstruction, nullptr},
    {"dism", "/disable-feature", Effect::irreversible, kCmd, kFeatureInstruction, nullptr},
    {"dism", "/enable-feature", Effect::irreversible, kCmd, kFeatureInstruction, nullptr},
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
    {"powershell", "disable-windowsoptionalfeature", Effect::irreversible, kCmd,
     kFeatureInstruction, nullptr},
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
    if (row.word.empty())
        return args.empty();
    if (row.program == "powershell") {
        return std::any_of(args.begin(), args.end(), [&](const std::string& a) {
            return text::lower_ascii(a).find(row.word) != std::string::npos;
        });
    }
    return std::any_of(args.begin(), args.end(),
                       [&](const std::string& a) { return text::lower_ascii(a) == row.word; });
}

// The verb first: the trackers read their arguments from the verb on.
Args from_verb(const Args& args, std::string_view word) {
    const auto at = std::find_if(args.begin(), args.end(), [&](const std::string& a) {
        return text::lower_ascii(a) == word;
    });
    return Args(at == args.end() ? args.begin() : at, args.end());
}

std::string hex_of(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

std::optional<std::string> bytes_of_hex(const std::string& hex) {
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        if (std::sscanf(hex.substr(i, 2).c_str(), "%2x", &value) != 1 ||
            !std::isxdigit(static_cast<unsigned char>(hex[i])) ||
            !std::isxdigit(static_cast<unsigned char>(hex[i + 1])))
            return std::nullopt;
        out += static_cast<char>(value);
    }
    return out;
}

}  // namespace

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
    if (change.kind == TargetKind::registry_value)
        out["name"] = change.name;
    if (change.wow64_32)
        out["view"] = "32";
    if (change.reversible()) {
        out["before"] = change.before;
        out["after"] = change.after;
    } else {
        out["instruction"] = change.instruction;
    }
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
    return change;
}

std::string change_title(const Change& change) {
    switch (change.kind) {
        case TargetKind::registry_value:
            return change.target + "\\" + (change.name.empty() ? "(默认)" : change.name);
        case TargetKind::service:
            return "服务 " + change.target;
        case TargetKind::task:
            return "计划任务 " + change.target;
        case TargetKind::boot_element:
            return "启动配置 " + change.target;
        case TargetKind::power_scheme:
            return "活动电源计划";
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
            return "存在";
        case TargetKind::file: {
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
    if (kind == TargetKind::registry_key)
        return true;
    if (a.is_string() && b.is_string())
        return text::lower_ascii(a.get<std::string>()) == text::lower_ascii(b.get<std::string>());
    return a == b;
}

CommandPlan classify_command(const std::vector<std::string>& argv) {
    CommandPlan plan;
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
            CommandPlan tracked;
            tracked.effect = Effect::tracked;
            tracked.change.kind = row.kind;
            if (row.track(from_verb(args, row.word), tracked))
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
            auto bytes = bytes_of_hex(data.get<std::string>());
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
    return {{"hex", hex_of(bytes)}};
}

std::optional<std::string> file_bytes_of(const json& state) {
    if (!state.is_object() || !state.contains("hex") || !state["hex"].is_string())
        return std::nullopt;
    return bytes_of_hex(state["hex"].get<std::string>());
}

}  // namespace pellucor::journal
