// The settings catalogues from a terminal: the preferences through the feature bridge, the game
// settings in the same list and apply forms.
#include "cli/cli_context.h"
#include "core/bridge/prefs_operations.h"

namespace pellucor::cli {

namespace {

bool on_off(const std::string& word, const char* command) {
    if (word == "on")
        return true;
    if (word == "off")
        return false;
    throw UsageError(std::string(command) + " apply 需要 on 或 off");
}

json cmd_prefs(Context& ctx, std::vector<std::string> args) {
    take_all_users(ctx, args);
    if (args.empty())
        throw UsageError("prefs 需要 list 或 apply 设置ID on|off|序号");
    const std::string& verb = args[0];
    if (verb == "list" && ctx.all_users)
        throw UsageError("--all-users 只用于 prefs apply");
    if (verb == "list" && args.size() == 1)
        return call(ctx.machine(), "api_prefs_list", json::object(), ensure_paths, ctx.settings);
    if (verb == "apply" && args.size() == 3) {
        json named = {{"setting_id", args[1]}, {"confirm", true}};
        if (args[2] == "on" || args[2] == "off") {
            named["enabled"] = args[2] == "on";
        } else if (const auto index = parse_integer(args[2]);
                   index && *index >= 0 && *index <= 0xFFFF) {
            named["index"] = *index;
        } else {
            throw UsageError("prefs apply 需要 on、off 或选项序号");
        }
        return journaled(ctx, "prefs", named, [&](Platform& machine) {
            return call(machine, "api_prefs_apply", named, ensure_paths, ctx.settings);
        });
    }
    throw UsageError("prefs 需要 list 或 apply 设置ID on|off|序号");
}

json cmd_game(Context& ctx, std::vector<std::string> args) {
    take_all_users(ctx, args);
    if (args.empty())
        throw UsageError("game 需要 list 或 apply 设置ID on|off");
    const std::string& verb = args[0];
    if (verb == "list" && ctx.all_users)
        throw UsageError("--all-users 只用于 game apply");
    if (verb == "list" && args.size() == 1)
        return game_list(ctx.machine());
    if (verb == "apply" && args.size() == 3)
        return journaled(ctx, "game", json{{args[1], on_off(args[2], "game")}},
                         [&](Platform& machine) {
                             return game_apply(machine, args[1], on_off(args[2], "game"));
                         });
    throw UsageError("game 需要 list 或 apply 设置ID on|off");
}

}  // namespace

std::vector<CommandRow> settings_commands() {
    return {
        {"prefs", 1, 4, cmd_prefs,
         "  prefs list                      系统偏好设置及其当前状态\n"
         "  prefs apply 设置ID on|off|序号 [--all-users]\n"
         "                                  开关一项偏好，或选择下拉项；--all-users 作用于每个"
         "用户配置"},
        {"game", 1, 4, cmd_game,
         "  game list                       游戏设置及其当前状态\n"
         "  game apply 设置ID on|off [--all-users]\n"
         "                                  开关一项游戏设置；--all-users 作用于每个用户配置"},
    };
}

}  // namespace pellucor::cli
