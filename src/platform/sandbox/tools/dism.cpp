// The servicing tool as the simulated PC runs it: an optional feature of the running system
// disabled, enabled or looked up.
#include <string_view>

#include "platform/sandbox/tools/tools.h"

namespace pellucor::sandbox {

using json = nlohmann::ordered_json;

namespace {

// The value is above the largest signed 32-bit integer, so it is written unsigned and cast. As an
// int exit code it reads -2146498548, which is what a caller has to compare with.
constexpr int kUnknownFeature = static_cast<int>(0x800f080cu);
constexpr int kElevationRequired = 740;

// Errors and results both go to the second member of ToolOutput, so a caller has to tell them
// apart by the exit code and not by where the text appears.
ToolOutput printed(int exit_code, std::string out) {
    return {exit_code, std::move(out), {}};
}

// Put in front of answers once the command line has been accepted; the messages for an unknown
// option and for an unsupported command come without it.
std::string banner(ToolContext& ctx) {
    return ctx.say(
        "\n部署映像服务和管理工具\n版本: 10.0.22621.2792\n\n映像版本: 10.0.22631.4460\n\n",
        "\nDeployment Image Servicing and Management tool\nVersion: 10.0.22621.2792\n\n"
        "Image Version: 10.0.22631.4460\n\n");
}

}  // namespace

// "none" means that no verb has been seen yet, which lets the check after parsing spot a command
// without one.
enum class Verb { none, disable, enable, info };

// Works in a fixed order: options, completeness, administrator rights, then the feature itself. A
// malformed command therefore fails the same way for every user, and the machine is touched only
// after all three checks have passed.
ToolOutput run_dism(ToolContext& ctx, const std::vector<std::string>& args) {
    bool online = false;
    Verb verb = Verb::none;
    std::string feature;
    for (const std::string& arg : args) {
        const std::string folded = fold_case(arg);
        if (folded == "/online") {
            online = true;
        } else if (folded == "/disable-feature" || folded == "/enable-feature" ||
                   folded == "/get-featureinfo") {
            // A later verb replaces an earlier one, so with both /Enable-Feature and
            // /Disable-Feature the last on the line counts.
            verb = folded == "/disable-feature"  ? Verb::disable
                   : folded == "/enable-feature" ? Verb::enable
                                                 : Verb::info;
        } else if (folded.starts_with("/featurename:")) {
            // The prefix is recognised in the folded text, but the name is cut from the original
            // argument. "/FEATURENAME:TelnetClient" yields "TelnetClient", and the unknown-feature
            // message can repeat it as typed.
            feature = arg.substr(std::string_view("/featurename:").size());
        } else if (folded != "/norestart") {
            // The first unknown option ends the run with 87, before later arguments are looked at.
            // /norestart is accepted and has no effect.
            return printed(87, ctx.chinese()
                                   ? "\n错误: 87\n\n此上下文中未知 " + arg + " 选项。\n"
                                   : "\nError: 87\n\nThe " + arg + " option is unknown.\n");
        }
    }
    // "/FeatureName:" with nothing after the colon counts as a missing name.
    if (!online || verb == Verb::none || feature.empty()) {
        return printed(1, ctx.say("沙盒只模拟 dism /online 的 /Disable-Feature、/Enable-Feature 和 "
                                  "/Get-FeatureInfo。\n",
                                  "The sandbox only simulates dism /online /Disable-Feature, "
                                  "/Enable-Feature and /Get-FeatureInfo.\n"));
    }
    // Applies to /Get-FeatureInfo too, although that verb changes nothing.
    if (!ctx.admin) {
        return printed(
            kElevationRequired,
            banner(ctx) + ctx.say("错误: 740\n\n需要提升的权限才能运行 DISM。\n"
                                  "请使用提升的命令提示符完成这些任务。\n",
                                  "Error: 740\n\nElevated permissions are required to run "
                                  "DISM.\nUse an elevated command prompt to complete these "
                                  "tasks.\n"));
    }
    // Without a "features" section the loop runs over an empty object, and the command ends in the
    // unknown-feature answer.
    if (!ctx.machine.extras.contains("features"))
        ctx.machine.extras["features"] = json::object();
    // state refers to the value inside the machine, so assigning to it below changes the simulated
    // PC. name is the profile's spelling, which the output and the log use in place of the typed
    // one.
    for (auto& [name, state] : ctx.machine.extras["features"].items()) {
        if (!same_name(name, feature))
            continue;
        if (verb == Verb::info) {
            // Anything but the exact text "Enabled" is reported as disabled.
            const bool enabled = state == "Enabled";
            return printed(
                0, banner(ctx) +
                       (ctx.chinese()
                            ? "功能信息:\n\n功能名称 : " + name + "\n需要重新启动 : 可能\n状态 : " +
                                  (enabled ? "已启用" : "已禁用") +
                                  "\n\n自定义属性:\n\n(未找到自定义属性)\n\n操作成功完成。\n"
                            : "Feature Information:\n\nFeature Name : " + name +
                                  "\nRestart Required : Possible\nState : " +
                                  (enabled ? "Enabled" : "Disabled") +
                                  "\n\nCustom Properties:\n\n(No custom properties found)\n\n"
                                  "The operation completed successfully.\n"));
        }
        const bool enable = verb == Verb::enable;
        const char* wanted = enable ? "Enabled" : "Disabled";
        // Only a real change is written and logged. Disabling a feature that is already "Disabled"
        // prints the same success text and exits with 0, but adds no log entry.
        if (state != wanted) {
            state = wanted;
            ctx.record({{"op", enable ? "feature.enable" : "feature.disable"}, {"name", name}});
        }
        const std::string bar = "\n[==========================100.0%==========================]\n";
        return printed(
            0, banner(ctx) +
                   (ctx.chinese()
                        ? std::string(enable ? "正在启用功能" : "正在禁用功能") + bar +
                              "操作成功完成。\n"
                        : std::string(enable ? "Enabling feature(s)" : "Disabling feature(s)") +
                              bar + "The operation completed successfully.\n"));
    }
    // Reached only when no key matched, since each verb returns from inside the loop.
    return printed(
        kUnknownFeature,
        banner(ctx) + (ctx.chinese()
                           ? "错误: 0x800f080c\n\n功能名称 " + feature +
                                 " 未知。\n可以使用 /Get-Features 找到映像中可用功能的名称。\n"
                           : "Error: 0x800f080c\n\nFeature name " + feature +
                                 " is unknown.\nA Windows feature name was not recognized.\n"
                                 "Use the /Get-Features option to find the name of the "
                                 "feature in the image and try the command again.\n"));
}

}  // namespace pellucor::sandbox
