// The bridge's shortcut and event log operations: their result forms, the hook and arguments.
#include "core/bridge/diagnostics_operations.h"

#include <gtest/gtest.h>

#include "support/sandbox_fixture.h"

namespace pellucor {
namespace {

using json = nlohmann::ordered_json;
using testing::make_sandbox;

const json kSources = json::parse(R"([{"id": "System", "label": "系统"},
    {"id": "Application", "label": "应用程序"}, {"id": "Setup", "label": "安装"}])");

TEST(SystemLogsOperation, answers_the_events_with_the_sources_and_a_null_error) {
    auto pc = make_sandbox(R"({"language": "zh-CN",
        "clock": {"now": "2026-12-15T12:00:00Z", "utc_offset_minutes": 480},
        "events": {"Application": [{"time": "2026-12-15T10:00:00Z", "level": 2}]}})");
    int hooked = 0;
    const json result = call(*pc, "api_system_logs", {{"log_name", "Application"}}, [&hooked] {
        ++hooked;
        return ensure_paths();
    });
    EXPECT_EQ(hooked, 1);
    EXPECT_EQ(
        result,
        (json{{"ok", true},
              {"message", "已读取「应用程序」日志最近 72 小时内的 关键/错误、警告 事件，共 1 条。"},
              {"error", nullptr},
              {"sources", kSources},
              {"items", json::array({{{"time", "2026-12-15 18:00:00"},
                                      {"event_id", 0},
                                      {"level", "错误"},
                                      {"source", ""},
                                      {"message", ""}}})}}));
}

TEST(SystemLogsOperation, a_refusal_repeats_its_message_as_the_error) {
    auto pc = make_sandbox();
    const json result =
        call(*pc, "api_system_logs", {{"log_name", "Security"}, {"max_events", "5"}});
    EXPECT_EQ(result, (json{{"ok", false},
                            {"message", "不支持的日志类型：Security"},
                            {"error", "不支持的日志类型：Security"},
                            {"sources", kSources},
                            {"items", json::array()}}));
    EXPECT_EQ(call(*pc, "api_system_logs", {{"max_events", "many"}}),
              (json{{"ok", false}, {"error", "参数 max_events 应为整数"}}));
}

TEST(ShortcutOperations, list_every_entry_and_open_one_by_id) {
    auto pc = make_sandbox();
    const json listed = call(*pc, "api_shortcuts_list", json::object());
    ASSERT_EQ(listed["items"].size(), 33u);
    EXPECT_EQ(listed["items"][32], (json{{"id", "regedit"},
                                         {"label", "注册表编辑器"},
                                         {"description", "regedit（请谨慎修改）"}}));
    EXPECT_EQ(call(*pc, "api_shortcut_open", {{"shortcut_id", "settings"}}),
              (json{{"ok", true}, {"message", "已打开：Windows 设置"}}));
    EXPECT_EQ(call(*pc, "api_shortcut_open", json::object()),
              (json{{"ok", false}, {"message", "未知快捷项："}}));
}

}  // namespace
}  // namespace pellucor
