// powercfg's power scheme verbs on the simulated PC: the machine's "power" section holds the
// schemes (GUID -> name, description, settings) and the active one.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

#include "platform/sandbox/tools/tools.h"
#include "platform/scripts/power_scheme_file.h"

namespace pellucor::sandbox {

using json = nlohmann::ordered_json;
namespace scripts = platform::scripts;

namespace {

// Every verb reaches the section through here, so a profile without "power" or "schemes" behaves
// like one with an empty list of schemes. Once both exist, further calls add nothing and leave
// earlier references into the section intact.
json& power_of(ToolContext& ctx) {
    json& power = ctx.machine.extras["power"];
    if (!power.is_object())
        power = json::object();
    if (!power.contains("schemes"))
        power["schemes"] = json::object();
    return power;
}

// The scheme's key in the machine, matched without regard to case.
json* find_scheme(ToolContext& ctx, const std::string& guid) {
    // The returned pointer leads into the machine, so writes through it change the scheme. It
    // holds only until a scheme is added, because the ordered JSON object keeps its members in a
    // vector that may move when it grows.
    json& schemes = power_of(ctx)["schemes"];
    for (auto& [key, scheme] : schemes.items()) {
        if (fold_case(key) == fold_case(guid))
            return &scheme;
    }
    return nullptr;
}

// The settings a stock Windows PC has, by subgroup (processor, PCI Express, USB, disk,
// sleep); a machine whose "power" section has "subgroups" has exactly those instead.
struct StockSetting {
    std::string_view subgroup;
    std::string_view setting;
    std::uint32_t index = 0;  // the index a scheme has until it is set
    std::string_view name_en = {};
    std::string_view name_zh = {};
};

constexpr std::string_view kProcessor = "54533251-82be-4824-96c1-47b60b740d00";
constexpr std::string_view kSleep = "238c9fa8-0aad-41ed-83f7-5be7dcff1dc6";

constexpr std::string_view kPci = "501a4d13-42af-4429-9fd1-a8218c637e04";
constexpr std::string_view kUsb = "2a737441-1930-4402-8d77-b2bebba308a3";
constexpr std::string_view kDisk = "0012ee47-9041-4b5d-9b77-535fba8b1442";

// has_setting needs only the two GUIDs of a row; the index and the names serve powercfg_query. A
// new row must raise the count in the type.
constexpr std::array<StockSetting, 17> kStockSettings{{
    {kProcessor, "893dee8e-2bef-4690-94cd-1dcd666452a7", 5, "Minimum processor state",
     "最小处理器状态"},
    {kProcessor, "bc5038f7-23e0-4960-96da-33abaf5935ec", 100, "Maximum processor state",
     "最大处理器状态"},
    {kProcessor, "45bcc044-d885-43e2-8605-ee0ec6e96b59", 2, "Processor performance boost mode",
     "处理器性能提升模式"},
    {kProcessor, "0cc5b647-c1df-4637-891a-dec35c318583", 10,
     "Processor performance core parking min cores", "处理器性能核心放置最小核心数"},
    {kProcessor, "3b04d4fd-1cc7-4f23-ab1c-d133781a33f0", 40, "Processor idle demote threshold",
     "处理器空闲降级阈值"},
    {kProcessor, "94d3a615-a899-4ac5-ae2b-42188698fc6f", 0, "Processor idle state maximum",
     "处理器空闲状态最大值"},
    {kProcessor, "94ac6d53-4ce0-4e9f-874b-561414527894", 1, "Processor performance decrease policy",
     "处理器性能降低策略"},
    {kProcessor, "36687f9e-e3a5-4dbf-b1dc-15eb381c6863", 50,
     "Processor energy performance preference policy", "处理器能源性能首选项策略"},
    {kProcessor, "429aed42-8168-12c1-243e-7809370111a0", 0, "Processor performance boost policy",
     "处理器性能提升策略"},
    {kProcessor, "be337238-0d82-4146-a960-4f3749d470c7", 2, "Processor performance boost mode",
     "处理器性能提升模式"},
    {kProcessor, "5d76a2ca-e8c0-402f-a133-2158492d58ad", 0, "Processor idle disable",
     "处理器空闲禁用"},
    {kPci, "ee12f906-d277-404b-b6da-e5fa171544b0", 1, "Link State Power Management",
     "链接状态电源管理"},
    {kUsb, "48e6b7a6-50f5-4782-a5d4-53bb8f07e226", 1, "USB selective suspend setting",
     "USB 选择性暂停设置"},
    {kDisk, "6738e2c4-e8a5-4a42-b16a-e040e769756e", 1200, "Turn off hard disk after",
     "在此时间后关闭硬盘"},
    {kSleep, "29f6c1db-86da-48c5-9fdb-f2b67b1f44da", 1800, "Sleep after", "在此时间后睡眠"},
    {kSleep, "9d7815a6-7ee4-497e-8888-515a05f02364", 10800, "Hibernate after", "在此时间后休眠"},
    {kSleep, "bd3b718a-0680-4d9d-8ab2-e1d2b4ac806d", 1, "Allow wake timers", "允许使用唤醒定时器"},
}};

// Both GUIDs have to match, so a setting asked for under the wrong subgroup is not found. The
// pointer leads into the constant table; null means there is no such row.
const StockSetting* stock_setting(const std::string& subgroup, const std::string& setting) {
    const auto row =
        std::find_if(kStockSettings.begin(), kStockSettings.end(), [&](const StockSetting& s) {
            return same_name(std::string(s.subgroup), subgroup) &&
                   same_name(std::string(s.setting), setting);
        });
    return row == kStockSettings.end() ? nullptr : &*row;
}

// "subgroups" replaces the stock table instead of adding to it: once a profile has that key, even
// a stock setting exists only if it is listed there. Each subgroup maps to a list of setting
// GUIDs, which must be strings because get<std::string>() throws on other kinds.
bool has_setting(ToolContext& ctx, const std::string& subgroup, const std::string& setting) {
    const json& power = power_of(ctx);
    if (power.contains("subgroups")) {
        for (const auto& [sub, settings] : power["subgroups"].items()) {
            if (same_name(sub, subgroup) &&
                std::any_of(settings.begin(), settings.end(), [&](const json& s) {
                    return same_name(s.get<std::string>(), setting);
                }))
                return true;
        }
        return false;
    }
    return stock_setting(subgroup, setting) != nullptr;
}

// A decimal number that fits a DWORD, as powercfg takes a setting's index.
std::optional<std::uint32_t> dword_number(const std::string& text) {
    // Ten digits are enough for the largest DWORD, 4294967295, and keep the 64-bit sum below from
    // overflowing. The limit counts characters, so "00000000005" is refused although its value
    // would fit.
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    std::uint64_t n = 0;
    for (const char c : text) {
        // Signs, spaces and hexadecimal forms all fail here: "-1" at its first character, "0x10"
        // at the "x".
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // Ten digits can still be too many: 4294967296 passes the length check and is refused here.
    if (n > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<std::uint32_t>(n);
}

// Like the other error texts of the verbs, this goes to the second member of ToolOutput, where
// results go too; exit code 1 marks it as a failure.
ToolOutput invalid_parameters(ToolContext& ctx) {
    return {1,
            ctx.say("参数无效。键入 \"powercfg /?\" 获取帮助。\n",
                    "Invalid Parameters -- try \"/?\" for help\n"),
            {}};
}

ToolOutput does_not_exist(ToolContext& ctx) {
    return {1,
            ctx.say("指定的电源方案、子组或设置不存在。\n",
                    "The power scheme, subgroup or setting specified does not exist.\n"),
            {}};
}

// Prints the GUID as passed in, so the caller chooses the spelling: the list shows the stored key,
// a query the folded form.
std::string scheme_line(ToolContext& ctx, const std::string& guid, const json& scheme) {
    return std::string(ctx.say("电源方案 GUID: ", "Power Scheme GUID: ")) + guid + "  (" +
           scheme.value("name", "") + ")";
}

}  // namespace

// args[0] is the verb itself, so a size of one means that no operand was given.
ToolOutput powercfg_getactivescheme(ToolContext& ctx, const std::vector<std::string>& args) {
    if (args.size() != 1)
        return invalid_parameters(ctx);
    const std::string active = power_of(ctx).value("active", "");
    // The active GUID may name a scheme the machine does not have; that is answered as a scheme
    // that does not exist.
    const json* scheme = find_scheme(ctx, active);
    if (scheme == nullptr)
        return does_not_exist(ctx);
    return {0, scheme_line(ctx, active, *scheme) + "\n", {}};
}

ToolOutput powercfg_list(ToolContext& ctx, const std::vector<std::string>& args) {
    if (args.size() != 1)
        return invalid_parameters(ctx);
    json& power = power_of(ctx);
    // Folded once here, and each key is folded below, so the active scheme gets its star even when
    // the profile writes the two GUIDs in different cases.
    const std::string active = fold_case(power.value("active", ""));
    std::string out =
        ctx.say("\n现有电源使用方案 (* 活动)\n", "\nExisting Power Schemes (* Active)\n");
    out += "-----------------------------------\n";
    for (const auto& [guid, scheme] : power["schemes"].items())
        out += scheme_line(ctx, guid, scheme) + (fold_case(guid) == active ? " *" : "") + "\n";
    return {0, out, {}};
}

ToolOutput powercfg_setactive(ToolContext& ctx, const std::vector<std::string>& args) {
    if (args.size() != 2 || !is_guid(args[1]))
        return invalid_parameters(ctx);
    // Checked before anything is written, so the active GUID can only be switched to a scheme that
    // exists.
    if (find_scheme(ctx, args[1]) == nullptr)
        return does_not_exist(ctx);
    json& power = power_of(ctx);
    const std::string guid = fold_case(args[1]);
    // Activating the scheme that is already active succeeds without a log entry, so the log shows
    // real switches only.
    if (fold_case(power.value("active", "")) != guid) {
        power["active"] = guid;
        ctx.record({{"op", "power.activate"}, {"guid", guid}});
    }
    return {0, {}, {}};
}

// Takes the scheme, a name and optionally a description. With three arguments the old description
// stays as it was. Unlike activation, this logs an entry even if the new name equals the old one.
ToolOutput powercfg_changename(ToolContext& ctx, const std::vector<std::string>& args) {
    if (args.size() < 3 || args.size() > 4 || !is_guid(args[1]))
        return invalid_parameters(ctx);
    json* scheme = find_scheme(ctx, args[1]);
    if (scheme == nullptr)
        return does_not_exist(ctx);
    (*scheme)["name"] = args[2];
    if (args.size() == 4)
        (*scheme)["description"] = args[3];
    ctx.record({{"op", "power.rename"}, {"guid", fold_case(args[1])}, {"name", args[2]}});
    return {0, {}, {}};
}

ToolOutput powercfg_duplicatescheme(ToolContext& ctx, const std::vector<std::string>& args) {
    if (args.size() != 3 || !is_guid(args[1]) || !is_guid(args[2]))
        return invalid_parameters(ctx);
    const json* source = find_scheme(ctx, args[1]);
    if (source == nullptr)
        return does_not_exist(ctx);
    // Also catches a copy of a scheme onto its own GUID, which would otherwise pass as a
    // duplicate. A missing source is reported before this check.
    if (find_scheme(ctx, args[2]) != nullptr) {
        return {1,
                ctx.say("无法执行操作。出现意外错误(0xb7): 当文件已存在时，无法创建该文件。\n",
                        "Unable to perform operation. An unexpected error (0xb7) has occurred: "
                        "Cannot create a file when that file already exists.\n"),
                {}};
    }
    // A real copy is needed before the insertion: adding the new key can move the stored schemes,
    // after which source would point at freed memory.
    const json copy = *source;
    const std::string guid = fold_case(args[2]);
    power_of(ctx)["schemes"][guid] = copy;
    ctx.record({{"op", "power.duplicate"}, {"source", fold_case(args[1])}, {"guid", guid}});
    return {0, scheme_line(ctx, guid, copy) + "\n", {}};
}

// /setacvalueindex and /setdcvalueindex SCHEME SUBGROUP SETTING VALUE. VALUE is a decimal
// number that fits a DWORD; only settings the machine has can be set.
ToolOutput powercfg_setvalueindex(ToolContext& ctx, const std::vector<std::string>& args) {
    if (args.size() != 5 || !is_guid(args[1]) || !is_guid(args[2]) || !is_guid(args[3]))
        return invalid_parameters(ctx);
    const auto value = dword_number(args[4]);
    if (!value)
        return invalid_parameters(ctx);
    json* scheme = find_scheme(ctx, args[1]);
    // has_setting goes through power_of again, but find_scheme has already created the sections,
    // so nothing is inserted and the scheme pointer stays valid.
    if (scheme == nullptr || !has_setting(ctx, args[2], args[3]))
        return does_not_exist(ctx);
    // One function serves both verbs and tells them apart by the verb's own text:
    // "/SETACVALUEINDEX" contains "setac" once folded and gives "ac"; anything else gives "dc".
    const std::string side = fold_case(args[0]).find("setac") != std::string::npos ? "ac" : "dc";
    // The key is subgroup and setting joined by "/", both folded. powercfg_query builds the same
    // key, so the two must change together or stored values would no longer be found.
    const std::string setting = fold_case(args[2]) + "/" + fold_case(args[3]);
    (*scheme)["settings"][setting][side] = *value;
    ctx.record({{"op", "power.setting"},
                {"guid", fold_case(args[1])},
                {"setting", setting},
                {side, *value}});
    return {0, {}, {}};
}

// /q SCHEME SUBGROUP SETTING: the setting's current AC and DC indexes as real Windows prints
// them (hexadecimal, eight digits). A setting never set has its stock index (0 for a setting a
// profile's "subgroups" lists). Other forms of /q are not simulated.
ToolOutput powercfg_query(ToolContext& ctx, const std::vector<std::string>& args) {
    // This message goes to the third member of ToolOutput, unlike the simulated tool's own errors,
    // which go to the second.
    if (args.size() != 4) {
        return {1,
                {},
                ctx.say("沙盒只模拟 powercfg /q 方案 子组 设置。\n",
                        "The sandbox only simulates powercfg /q SCHEME SUBGROUP SETTING.\n")};
    }
    if (!is_guid(args[1]) || !is_guid(args[2]) || !is_guid(args[3]))
        return invalid_parameters(ctx);
    const json* scheme = find_scheme(ctx, args[1]);
    if (scheme == nullptr || !has_setting(ctx, args[2], args[3]))
        return does_not_exist(ctx);
    // Null when a profile's "subgroups" lists a setting outside the stock table. The setting still
    // exists then; it just has no name to print and starts at 0.
    const StockSetting* stock = stock_setting(args[2], args[3]);
    const std::string key = fold_case(args[2]) + "/" + fold_case(args[3]);
    const json settings = scheme->value("settings", json::object());
    // The contains check has to come first, because looking up a missing key in a const JSON
    // object is undefined behaviour.
    const json set = settings.contains(key) ? settings[key] : json::object();
    // Each side falls back on its own. If "Minimum processor state" was set to 100 for AC only, AC
    // prints 0x00000064 and DC the stock 0x00000005. A stored value that is not an unsigned number
    // is treated as never set.
    const auto index = [&](const char* side) {
        const std::uint64_t n = set.contains(side) && set[side].is_number_unsigned()
                                    ? set[side].get<std::uint64_t>()
                                    : (stock ? stock->index : 0u);
        // A 32-bit index takes ten characters and the terminator, which fits; dword_number keeps
        // the values set by command within that range.
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08llx", static_cast<unsigned long long>(n));
        return std::string(hex);
    };
    const std::string name =
        stock ? "  (" + std::string(ctx.chinese() ? stock->name_zh : stock->name_en) + ")" : "";
    std::string out = scheme_line(ctx, fold_case(args[1]), *scheme) + "\n";
    out +=
        std::string("  ") + ctx.say("子组 GUID: ", "Subgroup GUID: ") + fold_case(args[2]) + "\n";
    out += std::string("    ") + ctx.say("电源设置 GUID: ", "Power Setting GUID: ") +
           fold_case(args[3]) + name + "\n";
    out += std::string("    ") +
           ctx.say("当前交流电源设置索引: ", "Current AC Power Setting Index: ") + index("ac") +
           "\n";
    out += std::string("    ") +
           ctx.say("当前直流电源设置索引: ", "Current DC Power Setting Index: ") + index("dc") +
           "\n\n";
    return {0, out, {}};
}

// /import FILE [GUID]: a scheme file is a registry hive, which begins with "regf".
ToolOutput powercfg_import(ToolContext& ctx, const std::vector<std::string>& args) {
    // The checks run from argument form to file, file content and free GUID, and the first failure
    // decides the message. Nothing is written until all have passed.
    if (args.size() < 2 || args.size() > 3 || (args.size() == 3 && !is_guid(args[2])))
        return invalid_parameters(ctx);
    const auto bytes = ctx.read_file(args[1]);
    if (!bytes) {
        return {1,
                ctx.say("无法执行操作。出现意外错误(0x2): 系统找不到指定的文件。\n",
                        "Unable to perform operation. An unexpected error (0x2) has occurred: "
                        "The system cannot find the file specified.\n"),
                {}};
    }
    if (!scripts::is_registry_hive(*bytes)) {
        return {1,
                ctx.say("无法执行操作。出现意外错误(0x3f2): 注册表数据库中的某个文件已损坏。\n",
                        "Unable to perform operation. An unexpected error (0x3f2) has occurred: "
                        "The configuration registry database is corrupt.\n"),
                {}};
    }
    // Without a GUID the new scheme gets this fixed one. A second such import finds the first
    // scheme still there and fails with 0xb7.
    const std::string guid =
        args.size() == 3 ? fold_case(args[2]) : "00000000-0000-4000-8000-000000000001";
    if (find_scheme(ctx, guid) != nullptr) {
        return {1,
                ctx.say("无法执行操作。出现意外错误(0xb7): 当文件已存在时，无法创建该文件。\n",
                        "Unable to perform operation. An unexpected error (0xb7) has occurred: "
                        "Cannot create a file when that file already exists.\n"),
                {}};
    }
    // The file name becomes the scheme name: "C:\Temp\My.Plan.pow" gives "My.Plan.pow" here and
    // "My.Plan" on the next line. Without a backslash find_last_of returns npos, which wraps to 0
    // when 1 is added, so the whole text is kept; without a dot the next line keeps everything
    // too.
    std::string name = args[1].substr(args[1].find_last_of('\\') + 1);
    name = name.substr(0, name.find_last_of('.'));
    // The file's content is only checked for its header, not read for values. The scheme starts
    // without settings, so queries show the default indexes until a value is set.
    power_of(ctx)["schemes"][guid] = {
        {"name", name}, {"description", ""}, {"settings", json::object()}};
    ctx.record({{"op", "power.import"}, {"file", args[1]}, {"guid", guid}});
    return {0,
            std::string(ctx.say("已成功导入电源方案。GUID: ",
                                "Imported Power Scheme Successfully. GUID: ")) +
                guid + "\n",
            {}};
}

}  // namespace pellucor::sandbox
