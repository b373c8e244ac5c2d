// prefs and game from a terminal: each call a fresh process on one sandbox machine, so what one
// call writes the next one lists.
#include "cli/cli_fixture.h"

namespace pellucor::cli {
namespace {

// The listed item of `id`.
json item(const CliRun& listed, const std::string& id) {
    for (const json& entry : listed.result.at("items")) {
        if (entry.at("id") == id)
            return entry;
    }
    return nullptr;
}

long explorer_restarts(const json& journal) {
    long count = 0;
    for (const json& entry : journal)
        count += entry.value("command", "") == "taskkill /F /IM explorer.exe";
    return count;
}

TEST_F(CliTest, prefs_apply_writes_restarts_explorer_once_and_list_shows_it_on) {
    ASSERT_EQ(item(cli({"prefs", "list"}), "show_file_extensions")["current"], false);
    const CliRun applied = cli({"prefs", "apply", "show_file_extensions", "on"});
    EXPECT_EQ(applied.exit_code, kExitOk);
    EXPECT_EQ(applied.result, (json{{"ok", true}, {"message", ""}}));
    const json value =
        cli({"reg-query", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced",
             "HideFileExt"})
            .result["values"]["HideFileExt"];
    EXPECT_EQ(value, (json{{"type", "REG_DWORD"}, {"data", 0}}));
    EXPECT_EQ(explorer_restarts(cli({"sandbox", "journal"}).result["journal"]), 1);
    const CliRun listed = cli({"prefs", "list"});
    EXPECT_EQ(listed.exit_code, kExitOk);
    EXPECT_EQ(item(listed, "show_file_extensions")["current"], true);
}

TEST_F(CliTest, prefs_dropdown_takes_an_index_and_lists_it) {
    EXPECT_EQ(cli({"prefs", "apply", "taskbar_alignment", "1"}).exit_code, kExitOk);
    const json listed = item(cli({"prefs", "list"}), "taskbar_alignment");
    EXPECT_EQ(listed["current_index"], 1);
    EXPECT_EQ(listed["options"][1], (json{{"label", "左对齐"}, {"value", 0}}));
    const CliRun wrong = cli({"prefs", "apply", "taskbar_alignment", "on"});
    EXPECT_EQ(wrong.exit_code, kExitFailed);
    EXPECT_EQ(wrong.result, (json{{"ok", false}, {"error", "需要 index"}}));
}

TEST_F(CliTest, hklm_game_setting_fails_for_a_standard_user_and_keeps_what_the_registry_holds) {
    // The default machine has hardware GPU scheduling on (HwSchMode 2).
    const CliRun denied = cli({"--standard-user", "game", "apply", "hw_gpu_scheduling", "off"});
    EXPECT_EQ(denied.exit_code, kExitFailed);
    EXPECT_EQ(
        denied.result,
        (json{{"ok", false}, {"message", "HwSchMode: 权限不足，请以管理员身份运行后重试。"}}));
    EXPECT_EQ(item(cli({"--standard-user", "game", "list"}), "hw_gpu_scheduling")["current"], true);
    EXPECT_EQ(cli({"game", "apply", "hw_gpu_scheduling", "off"}).exit_code, kExitOk);
    EXPECT_EQ(item(cli({"game", "list"}), "hw_gpu_scheduling")["current"], false);
}

TEST_F(CliTest, settings_commands_refuse_unknown_ids_and_bad_words) {
    EXPECT_EQ(cli({"prefs", "apply", "no_such", "on"}).result,
              (json{{"ok", false}, {"error", "未知设置"}}));
    EXPECT_EQ(cli({"game", "apply", "no_such", "on"}).result,
              (json{{"ok", false}, {"error", "未知设置"}}));
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"game", "apply", "game_mode", "1"},
                                               {"prefs", "apply", "dark_mode", "yes"},
                                               {"prefs", "list", "extra"},
                                               {"game"}}) {
        const CliRun run = cli(args);
        EXPECT_EQ(run.exit_code, kExitUsage) << args.front();
    }
}

}  // namespace
}  // namespace pellucor::cli
