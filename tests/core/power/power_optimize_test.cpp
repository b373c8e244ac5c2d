// The power plan engine on a simulated PC: status words, switching, the studio and community
// installs, the scheme name parser, and the power page's two bridge operations.
#include "core/power/power_optimize.h"

#include <gtest/gtest.h>

#include "core/bridge/features_api.h"
#include "core/tweaks/optimize.h"
#include "platform/scripts/power_scheme_file.h"
#include "support/loopback_http_server.h"
#include "support/registry_hive.h"
#include "support/sandbox_fixture.h"

namespace pellucor {
namespace {

using json = nlohmann::ordered_json;
using testing::make_sandbox;
using testing::runs_starting_with;

// Balanced and the built-in High performance scheme, the latter active.
constexpr const char* kHighPerformanceActive = R"({
    "registry": {"HKLM\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0": {
        "ProcessorNameString": {"type": "REG_SZ", "data": "Intel(R) Core(TM) i7-14700K  "}}},
    "power": {"active": "8C5E7FDA-E8BF-4A96-9A85-A6E23A8C635C", "schemes": {
        "381b4222-f694-41f0-9685-ff5bb260df2e": {"name": "平衡"},
        "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c": {"name": "高性能"}}}
})";

// Flattens the page's answer into "key=status" words, so that a single vector comparison checks
// the order of the rows and their states together. The object is const, so reading a key that is
// absent would not add it. The answer must therefore already hold "plans", and a "key" and
// "status" string in each entry.
std::vector<std::string> statuses(const json& plans) {
    std::vector<std::string> words;
    for (const json& plan : plans["plans"])
        words.push_back(plan["key"].get<std::string>() + "=" + plan["status"].get<std::string>());
    return words;
}

// Walks one sandbox through the whole life of a studio plan: list, apply through the bridge, list
// again, then install a second time by direct call. The steps build on each other, because the
// later counts include the commands of the earlier steps.
TEST(PowerPlans, lists_the_catalogue_in_order_and_installs_a_studio_plan) {
    auto pc = make_sandbox(kHighPerformanceActive);
    const json before = call(*pc, "api_power_plans", json::object());
    ASSERT_EQ(before["ok"], true) << before.dump();
    // The sandbox lists its schemes in lower case and prints the active one in upper case, so a
    // case-sensitive comparison would report high_perf as installed rather than active. Balanced
    // is present too but has no row, since the catalogue does not offer it.
    EXPECT_EQ(statuses(before), (std::vector<std::string>{"varno=missing", "varno_intel=missing",
                                                          "varno_amd=missing", "high_perf=active"}))
        << "an active GUID printed in upper case still counts";
    EXPECT_EQ(before["active"], "高性能");
    // The processor name in the registry ends in two blanks, while the expected sentence puts its
    // full stop right after "i7-14700K". The name therefore has to be trimmed before it goes into
    // the summary.
    EXPECT_EQ(before["summary"],
              "当前 CPU：Intel(R) Core(TM) i7-14700K。按平台选择工作室 Intel / AMD "
              "方案，或使用通用高性能。");
    EXPECT_EQ(before["plans"][3]["status_label"], "● 当前使用中");
    EXPECT_EQ(before["plans"][0]["status_text"], "○ 未安装");
    // Stops the test on a wrong size, because the next check indexes into the array.
    ASSERT_EQ(before["quick"].size(), 4u);
    EXPECT_EQ(before["quick"][0], json({{"title", "VARNO × TARSK超频工作室"},
                                        {"key", "high_perf"},
                                        {"hint", "系统内置高性能 · 命名为工作室品牌 · 快速切换"}}));

    const json applied = call(*pc, "api_power_apply", {{"key", "varno_intel"}, {"confirm", true}});
    // ordered_json keeps its members in sequence and compares them that way, so this pins the
    // order ok, message, key as well as the values.
    EXPECT_EQ(applied, json({{"ok", true},
                             {"message",
                              "已安装并激活「VARNO × TARSK超频工作室 Intel专用电源计划」。"
                              "（提示：部分系统任务管理器可能误显示 100% CPU，实际负载正常。）"},
                             {"key", "varno_intel"}}));
    // The new scheme is copied from High performance under a fixed target GUID. Windows would
    // otherwise pick a random one, and a later status check or install could not recognise the
    // plan.
    EXPECT_EQ(runs_starting_with(*pc,
                                 "powercfg /duplicatescheme "
                                 "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c "
                                 "7c4e2f91-3b8a-4d6e-9f12-8a3c5d7e9b01"),
              1);
    // The tunings are written separately for mains and battery power, 13 commands of each kind. A
    // tuning added to one side alone makes these two counts differ.
    EXPECT_EQ(runs_starting_with(*pc, "powercfg /setacvalueindex"), 13);
    EXPECT_EQ(runs_starting_with(*pc, "powercfg /setdcvalueindex"), 13);

    const json after = call(*pc, "api_power_plans", json::object());
    // Activating the new plan takes the active mark away from High performance, which stays on the
    // machine as the source of the copy and so drops to installed.
    EXPECT_EQ(statuses(after),
              (std::vector<std::string>{"varno=missing", "varno_intel=active", "varno_amd=missing",
                                        "high_perf=installed"}));
    EXPECT_EQ(after["active"], "VARNO × TARSK超频工作室 Intel专用电源计划");

    // A second install re-tunes the plan without duplicating it.
    EXPECT_TRUE(install_varno_oc_intel_power_plan(*pc).ok);
    // The count covers the sandbox's whole life, so the 1 is the copy made by the first install.
    // The second install found the GUID present and added none.
    EXPECT_EQ(runs_starting_with(*pc, "powercfg /duplicatescheme"), 1);
}

TEST(PowerPlans, refusals_run_nothing) {
    auto pc = make_sandbox(kHighPerformanceActive);
    // The two refusals differ in shape: missing consent answers with "error", while an unknown
    // plan answers with "message" and repeats the key. A caller that shows the reason has to look
    // at both fields.
    EXPECT_EQ(call(*pc, "api_power_apply", {{"key", "varno_intel"}, {"confirm", false}}),
              json({{"ok", false}, {"error", "需要 confirm=true"}}));
    // Consent is given here, so the request gets past that check and is refused for its key.
    EXPECT_EQ(call(*pc, "api_power_apply", {{"key", "turbo"}, {"confirm", true}}),
              json({{"ok", false}, {"message", "未知电源方案: turbo"}, {"key", "turbo"}}));
    // Both refusals used the same sandbox, so one look at its journal at the end covers them both.
    EXPECT_TRUE(pc->journal().empty());
}

TEST(PowerPlans, skipped_tunings_are_counted_and_the_install_goes_on) {
    // Scripts a failure for a single battery setting of the AMD plan. The command key stops before
    // the value argument, so it matches whatever value is written. The mains write of the same
    // setting is not scripted to fail, which is why the expected count is 1.
    auto pc = make_sandbox(R"({
        "power": {"active": "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c", "schemes": {
            "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c": {"name": "High performance"}}},
        "commands": {"powercfg /setdcvalueindex b3e8c4a2-6f1d-4e9a-8c7b-2d5f6a1e9034 54533251-82be-4824-96c1-47b60b740d00 be337238-0d82-4146-a960-4f3749d470c7":
                     {"exit": 1, "stdout": "The power scheme, subgroup or setting specified does not exist."}}
    })");
    // The message is put together from three parts: the success sentence, the number of skipped
    // settings and the task manager hint. The middle part is absent when nothing was skipped, as
    // the Intel install above shows. The text printed by the failed command is not passed on.
    EXPECT_EQ(install_varno_oc_amd_power_plan(*pc).message,
              "已安装并激活「VARNO × TARSK超频工作室 AMD专用电源计划」。"
              "（本系统有 1 项高级参数不可用，已跳过。）"
              "（提示：部分系统任务管理器可能误显示 100% CPU，实际负载正常。）");
}

// Only a whole registry hive is a scheme file powercfg may import.
TEST(PowerPlans, a_scheme_file_is_a_whole_registry_hive) {
    using platform::scripts::is_registry_hive;
    using testing::put_hive_dword;
    using testing::registry_hive;
    struct Case {
        const char* what;
        std::string bytes;
        bool hive;
    };
    const std::string hive = registry_hive();
    // Byte 100 lies in the part of the header that the checksum covers, but in none of the fields
    // the other rows alter. The signature, sizes and version stay valid, so the checksum alone can
    // reject this copy.
    std::string bad_checksum = hive;
    bad_checksum[100] = 'x';
    // Two rows must be accepted and the others are each refused for a different defect. "signature
    // only" is 4 + 60 = 64 bytes, too short for a header. "no bin" overwrites the four bytes at
    // 4096, where the first bin must begin. The edited "two bins" row has to pass, so its checksum
    // is brought up to date after the edit.
    const Case cases[] = {
        {"whole", hive, true},
        {"two bins", registry_hive([](std::string& b) {
             b.append(platform::scripts::kHiveBlock, '\0');
             // The header's length of the bin data must agree with the block appended just before.
             // Changing one without the other would describe a different file length.
             put_hive_dword(b, 40, 2 * platform::scripts::kHiveBlock);
         }),
         true},
        {"html page", "<html><body>404</body></html>", false},
        {"signature only", std::string("regf") + std::string(60, '\0'), false},
        {"cut off", hive.substr(0, hive.size() - 1), false},
        {"bins beyond the end", registry_hive([](std::string& b) {
             // The same header edit without the extra block: the header now promises more data
             // than the file holds.
             put_hive_dword(b, 40, 2 * platform::scripts::kHiveBlock);
         }),
         false},
        {"no bin", registry_hive([](std::string& b) { b.replace(4096, 4, "xxxx"); }), false},
        {"version 2", registry_hive([](std::string& b) { put_hive_dword(b, 20, 2); }), false},
        {"log file", registry_hive([](std::string& b) { put_hive_dword(b, 28, 1); }), false},
        {"checksum", bad_checksum, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_registry_hive(c.bytes), c.hive) << c.what;
}

TEST(PowerPlans, the_community_plan_comes_from_a_checked_download) {
    const std::string hive = testing::registry_hive();
    // The three addresses all answer with status 200, so the status cannot tell a scheme from an
    // error page or a broken transfer. The body has to be checked. The cut file keeps an intact
    // header and loses part of its bin data.
    testing::LoopbackHttpServer server({{"/plan.pow", {200, hive, {}}},
                                        {"/page.pow", {200, "<html>", {}}},
                                        {"/cut.pow", {200, hive.substr(0, 5000), {}}}});
    auto pc = make_sandbox(kHighPerformanceActive);
    for (const char* refused : {"/page.pow", "/cut.pow"}) {
        // No local file is given, so the download is the sole source and its refusal ends the
        // install.
        const PowerPlanSources source{std::nullopt, server.url(refused)};
        EXPECT_EQ(install_varno_power_plan(*pc, source).message,
                  "无法获取 VARNO × TARSK超频工作室 电源计划文件（本地与下载均失败）。");
    }
    // The check must come before the import, so a refused body never reaches powercfg.
    EXPECT_EQ(runs_starting_with(*pc, "powercfg /import"), 0);

    // The local path names a file the sandbox does not have, so the install falls back to the
    // download.
    const PowerPlanSources good{"C:\\Pellucor\\assets\\missing.pow", server.url("/plan.pow")};
    EXPECT_EQ(install_varno_power_plan(*pc, good).message,
              "已安装并激活「VARNO × TARSK超频工作室」电源计划。"
              "（提示：部分系统任务管理器可能误显示 100% CPU，实际负载正常。）");
    EXPECT_EQ(get_active_power_plan_name(*pc), "VARNO × TARSK超频工作室");
    // The plan is on the machine now, so the second call just switches to it, with a different
    // message and without another import.
    EXPECT_EQ(install_varno_power_plan(*pc, good).message, "已切换到「VARNO × TARSK超频工作室」。");
    EXPECT_EQ(runs_starting_with(*pc, "powercfg /import"), 1);
}

TEST(PowerPlans, the_active_name_keeps_inner_parentheses_and_a_bare_line_stays_whole) {
    // The first row shows why the name runs to the last closing parenthesis: stopping at the first
    // would give "Gaming (v2". The second has a translated label, so the parser cannot depend on
    // the English words. A blank line yields the word for unknown instead of an empty name.
    const std::pair<const char*, const char*> cases[] = {
        {"Power Scheme GUID: 381b4222-f694-41f0-9685-ff5bb260df2e  (Gaming (v2))  ", "Gaming (v2)"},
        {"电源方案 GUID: 381b4222-f694-41f0-9685-ff5bb260df2e  (平衡)", "平衡"},
        {"no parentheses here", "no parentheses here"},
        {"   ", "未知"},
    };
    for (const auto& [printed, name] : cases) {
        // Building the profile as json lets dump() escape the printed text. The temporary string
        // lives until make_sandbox returns, which keeps the pointer valid for the call.
        auto pc = make_sandbox(
            json({{"commands", {{"powercfg /getactivescheme", {{"stdout", printed}}}}}})
                .dump()
                .c_str());
        EXPECT_EQ(get_active_power_plan_name(*pc), name) << printed;
    }
}

TEST(PowerPlans, malformed_setting_guids_and_failed_lists) {
    auto pc = make_sandbox(kHighPerformanceActive);
    // The last group of the setting GUID has 11 digits where 12 are required, so the command is
    // rejected for its form before it matters whether such a setting exists.
    const ActionResult bad = _run(
        *pc, {"powercfg", "/setacvalueindex", HIGH_PERFORMANCE_GUID,
              "54533251-82be-4824-96c1-47b60b740d00", "3b04d4fd-1cc7-4f23-ab1c-d133781a33f", "0"});
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.message, "参数无效。键入 \"powercfg /?\" 获取帮助。");

    // Listing the schemes fails while asking for the active one still works, which separates the
    // two sources of a plan's status.
    auto failing = make_sandbox(R"({"commands": {"powercfg /list": {"exit": 1}},
        "power": {"active": "381b4222-f694-41f0-9685-ff5bb260df2e", "schemes": {
            "381b4222-f694-41f0-9685-ff5bb260df2e": {"name": "平衡"},
            "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c": {"name": "高性能"}}}})");
    // High performance does exist here, but without a readable list a plan that is not active
    // counts as missing.
    EXPECT_EQ(plan_status(*failing, HIGH_PERFORMANCE_GUID), "missing");
    // The active plan is recognised without the list, and again regardless of letter case.
    EXPECT_EQ(plan_status(*failing, "381B4222-F694-41F0-9685-FF5BB260DF2E"), "active");
}

TEST(PowerSaving, usb_hubs_are_counted_and_a_machine_without_them_is_skipped) {
    auto pc = make_sandbox(R"({"usb_root_hubs": [
        {"InstanceName": "USB\\ROOT_HUB30\\4&1&0", "Enable": true},
        {"InstanceName": "USB\\ROOT_HUB30\\4&2&0", "Enable": false}]})");
    // One of the two hubs was already disabled, yet the message says 2: it counts the hubs found,
    // not the ones changed.
    EXPECT_EQ(disable_usb_power_saving(*pc),
              (ActionResult{true, "已禁用 2 个 USB 设备的省电模式。"}));
    EXPECT_EQ(pc->machine().extras["usb_root_hubs"][0]["Enable"], false);

    auto bare = make_sandbox();
    // Having no hubs is a success with its own message, so a batch of tweaks does not report a
    // failure on such a machine.
    EXPECT_EQ(disable_usb_power_saving(*bare),
              (ActionResult{true, "未检测到 USB 根集线器省电项，已跳过。"}));
    EXPECT_TRUE(bare->journal().size() == 1u);  // only the capture ran
}

TEST(PowerSaving, a_standard_user_is_told_the_usb_hubs_are_out_of_reach) {
    auto pc = make_sandbox(
        R"({"usb_root_hubs": [{"InstanceName": "USB\\ROOT_HUB30\\4&1&0", "Enable": true}]})",
        /*standard_user=*/true);
    // The refusal comes from reading the hub state, so the hub checked below keeps its setting.
    EXPECT_EQ(disable_usb_power_saving(*pc),
              (ActionResult{false, "读取 USB 电源状态失败: 权限不足，请以管理员身份运行后重试。"}));
    EXPECT_EQ(pc->machine().extras["usb_root_hubs"][0]["Enable"], true);
}

TEST(PowerSaving, the_built_in_scheme_switches_even_when_the_rename_fails) {
    auto pc = make_sandbox(R"({"commands": {"powercfg /changename": {"exit": 1}},
        "power": {"active": "381b4222-f694-41f0-9685-ff5bb260df2e", "schemes": {
            "381b4222-f694-41f0-9685-ff5bb260df2e": {"name": "平衡"},
            "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c": {"name": "高性能"}}}})");
    // The rename is cosmetic: its failure is swallowed and the message still carries the studio's
    // name, because the switch itself worked.
    EXPECT_EQ(set_high_performance_power(*pc),
              (ActionResult{true, "已切换为「VARNO × TARSK超频工作室」电源计划。"}));
    auto without = make_sandbox(R"({"power": {"active": "381b4222-f694-41f0-9685-ff5bb260df2e",
        "schemes": {"381b4222-f694-41f0-9685-ff5bb260df2e": {"name": "平衡"}}}})");
    // Here the switch itself fails, since the built-in scheme is not on the machine. The tool's
    // own error text is appended to the message.
    EXPECT_EQ(apply_power_plan(*without, "high_perf", {}).message,
              "电源计划切换失败: 指定的电源方案、子组或设置不存在。");
}

}  // namespace
}  // namespace pellucor
