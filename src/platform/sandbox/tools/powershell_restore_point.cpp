// Checkpoint-Computer as Windows answers the engine's restore-point script. The profile's
// "system_restore" section says whether System Restore is on and when the last point was made
// (seconds since 1970); Windows refuses a second point within 24 hours with a warning and
// still runs the rest of the script.
#include <chrono>

#include "platform/sandbox/tools/tools.h"

namespace pellucor::sandbox {

using json = nlohmann::ordered_json;

namespace {

constexpr double kPointInterval = 24 * 3600.0;

double wall_seconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The script catches the cmdlet's error and prints its message after "ERR:".
ToolOutput caught(ToolContext& ctx, const char* zh, const char* en) {
    return {0, std::string("ERR:") + ctx.say(zh, en) + "\n", {}};
}

std::string unescaped(const std::string& quoted) {
    std::string text;
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        text += quoted[i];
        if (quoted[i] == '\'' && i + 1 < quoted.size() && quoted[i + 1] == '\'')
            ++i;
    }
    return text;
}

}  // namespace

ToolOutput checkpoint_computer(ToolContext& ctx, const std::string& description) {
    if (!ctx.admin) {
        return caught(ctx, "由于出现以下错误，无法运行此命令: 拒绝访问。",
                      "This command cannot be run due to the error: Access is denied.");
    }
    json& state = ctx.machine.extras["system_restore"];
    if (!state.is_object())
        state = json::object();
    if (!state.value("enabled", true)) {
        return caught(ctx, "由于出现以下错误，无法运行此命令: 0x80070422。",
                      "This command cannot be run due to the error: 0x80070422.");
    }
    const double now = wall_seconds();
    if (state.contains("last_point") && now - state["last_point"].get<double>() < kPointInterval) {
        return {0,
                ctx.say("警告: 无法创建新的系统还原点，因为在过去 1440 分钟内已经创建了一个还原点。"
                        "可以通过在注册表项“HKLM\\Software\\Microsoft\\Windows "
                        "NT\\CurrentVersion\\SystemRestore”下创建 DWORD "
                        "值“SystemRestorePointCreationFrequency”来更改还原点的创建频率。\nOK\n",
                        "WARNING: A new system restore point cannot be created because one has "
                        "already been created within the past 1440 minutes. The frequency of "
                        "restore point creation can be changed by creating the DWORD value "
                        "'SystemRestorePointCreationFrequency' under the registry key "
                        "'HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore'. "
                        "The value of this registry key indicates the necessary time interval "
                        "(in minutes) between two restore point creation. The default value is "
                        "1440 minutes (24 hours).\nOK\n"),
                {}};
    }
    state["last_point"] = static_cast<std::int64_t>(now);
    ctx.record({{"op", "restore_point.create"},
                {"description", unescaped(description)},
                {"type", "MODIFY_SETTINGS"}});
    return {0, "OK\n", {}};
}

}  // namespace pellucor::sandbox
