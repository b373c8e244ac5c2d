// The power configuration tool as the simulated PC runs it, one verb per table row.
#include <array>
#include <string_view>

#include "platform/sandbox/tools/tools.h"

namespace pellucor::sandbox {

using json = nlohmann::ordered_json;

namespace {

// powercfg /h on|off: hibernation, which needs administrator rights.
ToolOutput hibernate(ToolContext& ctx, const std::vector<std::string>& args) {
    // The words are checked before the rights, so a malformed call gets the syntax text even
    // without administrator rights. args[0] is the verb itself, hence exactly one word, on or off
    // in either letter case, may follow it.
    if (args.size() != 2 || (fold_case(args[1]) != "on" && fold_case(args[1]) != "off")) {
        return {1,
                ctx.say("参数无效。键入 \"powercfg /?\" 获取帮助。\n",
                        "Invalid Parameters -- try \"/?\" for help\n"),
                {}};
    }
    if (!ctx.admin) {
        return {1,
                ctx.say("发生意外的错误状况。无法执行操作。你可能没有执行此操作的权限。\n",
                        "An unexpected error condition has occurred.  Unable to perform "
                        "operation.  You may not have permission to perform this "
                        "operation.\n"),
                {}};
    }
    const bool on = fold_case(args[1]) == "on";
    if (!ctx.machine.extras.contains("power"))
        ctx.machine.extras["power"] = json::object();
    json& power = ctx.machine.extras["power"];
    // Windows keeps the state in the Power key's HibernateEnabled value as well.
    RegNode& key = ctx.machine.hive(platform::Hive::local_machine)
                       .child_or_create("SYSTEM")
                       .child_or_create("CurrentControlSet")
                       .child_or_create("Control")
                       .child_or_create("Power");
    const platform::RegValue value = platform::RegValue::dword(on ? 1 : 0);
    platform::NamedRegValue* stored = key.find_value("HibernateEnabled");
    // The state lives in two places, and a gap or difference in either counts as a change. With
    // the flag already true but HibernateEnabled at 0, /h on rewrites both and records one
    // operation; a second /h on then finds both in step and records nothing.
    const bool changed = !power.contains("hibernate") || power["hibernate"] != on ||
                         stored == nullptr || !(stored->value == value);
    if (changed) {
        power["hibernate"] = on;
        if (stored == nullptr)
            key.values.push_back({"HibernateEnabled", value});
        else
            stored->value = value;
        ctx.record({{"op", "power.hibernate"}, {"enabled", on}});
    }
    return {0, {}, {}};
}

struct VerbRow {
    // Both are compared with the folded verb, so they must be written in lower case here.
    std::array<std::string_view, 2> names;  // the verb and its long form
    ToolOutput (*run)(ToolContext&, const std::vector<std::string>&);
};

// The two value-index verbs share one function. It receives the whole argument list, verb
// included, so args[0] is what tells the two calls apart.
constexpr std::array<VerbRow, 10> kVerbs{{
    {{"/h", "/hibernate"}, hibernate},
    {{"/getactivescheme", "-getactivescheme"}, powercfg_getactivescheme},
    {{"/list", "/l"}, powercfg_list},
    {{"/setactive", "/s"}, powercfg_setactive},
    {{"/changename", "-changename"}, powercfg_changename},
    {{"/duplicatescheme", "-duplicatescheme"}, powercfg_duplicatescheme},
    {{"/setacvalueindex", "-setacvalueindex"}, powercfg_setvalueindex},
    {{"/setdcvalueindex", "-setdcvalueindex"}, powercfg_setvalueindex},
    {{"/import", "-import"}, powercfg_import},
    {{"/q", "/query"}, powercfg_query},
}};

}  // namespace

// No arguments and an unlisted verb end at the same last return. Its text goes into the third
// member of the result, while hibernate puts its refusals into the second.
ToolOutput run_powercfg(ToolContext& ctx, const std::vector<std::string>& args) {
    if (!args.empty()) {
        const std::string verb = fold_case(args[0]);
        for (const VerbRow& row : kVerbs) {
            // Just the two spellings in a row match: /l finds the list row, but -list finds none.
            if (verb == row.names[0] || verb == row.names[1])
                return row.run(ctx, args);
        }
    }
    return {1,
            {},
            ctx.say("沙盒尚未模拟此 powercfg 命令。\n",
                    "The sandbox does not simulate this powercfg command yet.\n")};
}

}  // namespace pellucor::sandbox
