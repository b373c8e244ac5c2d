// The feature bridge: the conversion order of `call`, the confirm rule, the hook, and the
// three operations that wrap no engine.
#include "core/bridge/features_api.h"

#include <gtest/gtest.h>

#include "support/sandbox_fixture.h"

namespace pellucor {
namespace {

using json = nlohmann::ordered_json;
using testing::make_sandbox;

TEST(FeatureCall, converts_maps_pairs_flags_and_anything_else_in_that_order) {
    EXPECT_EQ(convert_result({{"ok", false}, {"x", 1}}), json({{"ok", false}, {"x", 1}}));
    EXPECT_EQ(convert_result(json::array({true, "完成了"})),
              json({{"ok", true}, {"message", "完成了"}}));
    EXPECT_EQ(convert_result(json::array({false, "坏了", "extra"})),
              json({{"ok", false}, {"message", "坏了"}}));
    EXPECT_EQ(convert_result(true), json({{"ok", true}, {"message", "完成"}}));
    EXPECT_EQ(convert_result(false), json({{"ok", false}, {"message", "失败"}}));
    EXPECT_EQ(convert_result(nullptr), json({{"ok", true}, {"data", nullptr}}));
    EXPECT_EQ(convert_result(json::array({1})), json({{"ok", true}, {"data", {1}}}));
}

TEST(FeatureCall, declares_twenty_two_operations_and_refuses_unknown_ones) {
    EXPECT_EQ(FEATURE_OPERATIONS().size(), 22u);
    auto pc = make_sandbox();
    EXPECT_EQ(call(*pc, "api_nothing", json::object()),
              json({{"ok", false}, {"error", "未知操作: api_nothing"}}));
    EXPECT_EQ(ensure_paths(), json({{"assistant", true}, {"bios", false}}));
}

TEST(FeatureCall, a_failure_inside_becomes_exactly_ok_and_error) {
    auto pc = make_sandbox(R"({"metrics": {"unavailable": ["drives"]}})");
    const json result = call(*pc, "api_disks", json::object());
    ASSERT_EQ(result.size(), 2u) << result.dump();
    EXPECT_EQ(result["ok"], false);
    EXPECT_NE(result["error"].get<std::string>().find("[WinError 50]"), std::string::npos);
}

TEST(FeatureCall, anything_thrown_below_becomes_a_failure) {
    auto pc = make_sandbox();
    const json result = call(*pc, "api_disks", json::object(), []() -> json { throw 42; });
    EXPECT_EQ(result, json({{"ok", false}, {"error", "未知错误"}}));
}

TEST(FeatureCall, operations_that_change_the_system_need_confirm_before_the_hook) {
    auto pc = make_sandbox();
    for (const char* op :
         {"api_memory_clean", "api_power_apply", "api_prefs_apply", "api_registry_clean",
          "api_empty_folders_delete", "api_cleanup_run", "api_run_file"}) {
        int hooked = 0;
        const json result = call(*pc, op, {{"confirm", false}, {"path", "C:\\x.exe"}}, [&] {
            ++hooked;
            return ensure_paths();
        });
        EXPECT_EQ(result, json({{"ok", false}, {"error", "需要 confirm=true"}})) << op;
        EXPECT_EQ(hooked, 0) << op;
    }
    EXPECT_TRUE(pc->journal().empty());
}

TEST(FeatureCall, api_disks_calls_the_hook_and_lists_drives_and_processes) {
    auto pc = make_sandbox(R"({
        "processes": [{"pid": 8, "name": "game.exe", "rss": 2097152}],
        "metrics": {"drives": [{"mount": "C:\\", "total": 2147483648, "free": 1073741824}]}
    })");
    int hooked = 0;
    const json result = call(*pc, "api_disks", json::object(), [&] {
        ++hooked;
        return ensure_paths();
    });
    EXPECT_EQ(hooked, 1);
    EXPECT_EQ(result["disks"], json::parse(R"([{"mount": "C:\\", "fstype": "NTFS",
        "total_gb": 2.0, "used_gb": 1.0, "percent": 50.0}])"));
    EXPECT_EQ(result["top_processes"], json::parse(R"([{"pid": 8, "name": "game.exe",
        "cpu_percent": 0.0, "memory_mb": 2.0}])"));
}

TEST(FeatureCall, every_operation_has_its_engine) {
    auto pc = make_sandbox();
    for (const OperationRow& row : FEATURE_OPERATIONS()) {
        const std::string name = row.name;
        if (name == "api_network_report" || name == "api_dns_lookup")
            continue;  // these reach the real network through the host
        const json result = call(*pc, name, json::object());
        EXPECT_EQ(result.value("error", json()).dump().find("此功能尚未提供"), std::string::npos)
            << row.name;
    }
}

TEST(OpenUrl, only_web_addresses_open_after_trimming) {
    auto pc = make_sandbox();
    EXPECT_EQ(call(*pc, "api_open_url", {{"url", "ftp://example.com"}}),
              json({{"ok", false}, {"error", "仅允许 http(s) URL"}}));
    EXPECT_EQ(call(*pc, "api_open_url", {{"url", "javascript:alert(1)"}})["ok"], false);
    EXPECT_EQ(call(*pc, "api_open_url", {{"url", "  https://example.com/a "}}),
              json({{"ok", true}, {"opened", "https://example.com/a"}}));
    const json journal = pc->journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0]["target"], "https://example.com/a");
}

TEST(RunFile, refuses_missing_files_and_non_installers_and_starts_installers) {
    auto pc = make_sandbox(R"({"files": {"C:\\Downloads\\setup.EXE": 10,
                                         "C:\\Downloads\\notes.txt": 5,
                                         "C:\\Downloads\\tool.msi": 7}})");
    auto run = [&](const char* path) {
        return call(*pc, "api_run_file", {{"path", path}, {"confirm", true}});
    };
    EXPECT_EQ(run("C:\\Downloads\\gone.exe"), json({{"ok", false}, {"error", "文件不存在"}}));
    EXPECT_EQ(run("C:\\Downloads"), json({{"ok", false}, {"error", "文件不存在"}}));
    EXPECT_EQ(run("C:\\Downloads\\notes.txt"),
              json({{"ok", false}, {"error", "仅允许运行安装包"}}));
    const json started = run("C:\\Downloads\\setup.EXE");
    EXPECT_EQ(started["message"], "已启动：setup.EXE") << started.dump();
    const json journal = pc->journal();
    EXPECT_TRUE(std::any_of(journal.begin(), journal.end(), [](const json& entry) {
        return entry.value("op", "") == "process.start" && entry.value("name", "") == "setup.EXE";
    })) << journal.dump();
    const json installing = run("C:\\Downloads\\tool.msi");
    EXPECT_EQ(installing, json({{"ok", true}, {"message", "已启动：tool.msi"}}));
    EXPECT_EQ(testing::runs_starting_with(*pc, "msiexec /i C:\\Downloads\\tool.msi"), 1);
    const json after = pc->journal();
    EXPECT_TRUE(std::any_of(after.begin(), after.end(), [](const json& entry) {
        return entry.value("op", "") == "package.install_start" &&
               entry.value("package", "") == "C:\\Downloads\\tool.msi";
    })) << after.dump();
}

TEST(OpenPath, selects_a_file_in_explorer_or_opens_its_folder) {
    auto pc = make_sandbox(R"({"files": {"C:\\Games\\save.dat": 5}})");
    EXPECT_EQ(call(*pc, "api_open_path", {{"path", "C:\\Nowhere"}}),
              json({{"ok", false}, {"error", "路径不存在"}}));
    EXPECT_EQ(call(*pc, "api_open_path", {{"path", "C:\\Games\\save.dat"}}),
              json({{"ok", true}, {"path", "C:\\Games\\save.dat"}}));
    EXPECT_EQ(testing::runs_starting_with(*pc, "explorer /select, C:\\Games\\save.dat"), 1);
    call(*pc, "api_open_path", {{"path", "C:\\Games\\save.dat"}, {"select", false}});
    call(*pc, "api_open_path", {{"path", "C:\\Games"}});
    EXPECT_EQ(testing::runs_starting_with(*pc, "explorer C:\\Games"), 2);
}

}  // namespace
}  // namespace pellucor
