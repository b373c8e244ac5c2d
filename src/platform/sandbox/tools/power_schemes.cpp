// powercfg's power scheme verbs on the simulated PC: the machine's "power" section holds the
// schemes (GUID -> name, description, settings) and the active one.
#include <algorithm>
#include <cctype>

#include "platform/sandbox/tools/tools.h"

namespace pellucor::sandbox {

using json = nlohmann::ordered_json;

namespace {

json& power_of(ToolContext& ctx) {
    json& power = ctx.machine.extras["power"];
    if (!power.is_object())
        power = json::object();
    if (!power.contains("schemes"))
        power["schemes"] = json::object();
    return power;
}

// 8-4-4-4-12 hexadecimal digits, as powercfg insists on.
bool is_guid(const std::string& text) {
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

// The scheme's key in the machine, matched without regard to case.
json* find_scheme(ToolContext& ctx, const std::string& guid) {
    json& schemes = power_of(ctx)["schemes"];
    for (auto& [key, scheme] : schemes.items()) {
        if (fold_case(key) == fold_case(guid))
            return &scheme;
    }
    return nullptr;
}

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

std::string scheme_line(ToolContext& ctx, const std::string& guid, const json& scheme) {
    return std::string(ctx.say("电源方案 GUID: ", "Power Scheme GUID: ")) + guid + "  (" +
           scheme.value("name", "") + ")";
}

}  // namespace

ToolOutput powercfg_getactivescheme(ToolContext& ctx, const std::vector<std::string>& args) {
    if (args.size() != 1)
        return invalid_parameters(ctx);
    const std::string active = power_of(ctx).value("active", "");
    const json* scheme = find_scheme(ctx, active);
    if (scheme == nullptr)
        return does_not_exist(ctx);
    return {0, scheme_line(ctx, active, *scheme) + "\n", {}};
}

ToolOutput powercfg_list(ToolContext& ctx, const std::vector<std::string>& args) {
    if (args.size() != 1)
        return invalid_parameters(ctx);
    json& power = power_of(ctx);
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
    if (find_scheme(ctx, args[1]) == nullptr)
        return does_not_exist(ctx);
    json& power = power_of(ctx);
    const std::string guid = fold_case(args[1]);
    if (fold_case(power.value("active", "")) != guid) {
        power["active"] = guid;
        ctx.record({{"op", "power.activate"}, {"guid", guid}});
    }
    return {0, {}, {}};
}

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
    if (find_scheme(ctx, args[2]) != nullptr) {
        return {1,
                ctx.say("无法执行操作。出现意外错误(0xb7): 当文件已存在时，无法创建该文件。\n",
                        "Unable to perform operation. An unexpected error (0xb7) has occurred: "
                        "Cannot create a file when that file already exists.\n"),
                {}};
    }
    const json copy = *source;
    const std::string guid = fold_case(args[2]);
    power_of(ctx)["schemes"][guid] = copy;
    ctx.record({{"op", "power.duplicate"}, {"source", fold_case(args[1])}, {"guid", guid}});
    return {0, scheme_line(ctx, guid, copy) + "\n", {}};
}

// /setacvalueindex and /setdcvalueindex SCHEME SUBGROUP SETTING VALUE.
ToolOutput powercfg_setvalueindex(ToolContext& ctx, const std::vector<std::string>& args) {
    if (args.size() != 5 || !is_guid(args[1]) || !is_guid(args[2]) || !is_guid(args[3]) ||
        args[4].empty() || !std::all_of(args[4].begin(), args[4].end(), ::isdigit)) {
        return invalid_parameters(ctx);
    }
    json* scheme = find_scheme(ctx, args[1]);
    if (scheme == nullptr)
        return does_not_exist(ctx);
    const std::string side = fold_case(args[0]).find("setac") != std::string::npos ? "ac" : "dc";
    const std::string setting = fold_case(args[2]) + "/" + fold_case(args[3]);
    (*scheme)["settings"][setting][side] = std::stoull(args[4]);
    ctx.record({{"op", "power.setting"},
                {"guid", fold_case(args[1])},
                {"setting", setting},
                {side, std::stoull(args[4])}});
    return {0, {}, {}};
}

// /import FILE [GUID]: a scheme file is a registry hive, which begins with "regf".
ToolOutput powercfg_import(ToolContext& ctx, const std::vector<std::string>& args) {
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
    if (!bytes->starts_with("regf")) {
        return {1,
                ctx.say("无法执行操作。出现意外错误(0x3f2): 注册表数据库中的某个文件已损坏。\n",
                        "Unable to perform operation. An unexpected error (0x3f2) has occurred: "
                        "The configuration registry database is corrupt.\n"),
                {}};
    }
    const std::string guid =
        args.size() == 3 ? fold_case(args[2]) : "00000000-0000-4000-8000-000000000001";
    if (find_scheme(ctx, guid) != nullptr) {
        return {1,
                ctx.say("无法执行操作。出现意外错误(0xb7): 当文件已存在时，无法创建该文件。\n",
                        "Unable to perform operation. An unexpected error (0xb7) has occurred: "
                        "Cannot create a file when that file already exists.\n"),
                {}};
    }
    std::string name = args[1].substr(args[1].find_last_of('\\') + 1);
    name = name.substr(0, name.find_last_of('.'));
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
