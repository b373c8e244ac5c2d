// The preference operations of the feature bridge: the list's form, the confirm rule, and the
// apply's argument checks.
#include "core/bridge/prefs_operations.h"

#include <gtest/gtest.h>

#include "support/sandbox_fixture.h"

namespace pellucor {
namespace {

using json = nlohmann::ordered_json;
using testing::make_sandbox;

// AppsUseLightTheme = 1 is the light theme, so dark_mode starts as off. Both apply tests rely on
// that start: a refused call must leave false behind, and a successful one must turn it to true.
const char* const kDarkLight =
    R"({"registry": {"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize": )"
    R"({"AppsUseLightTheme": {"type": "REG_DWORD", "data": 1}}}})";

// ordered_json iterates in insertion order, so the result shows the order in which the bridge
// wrote the members, not a sorted one.
std::vector<std::string> keys_of(const json& item) {
    std::vector<std::string> keys;
    for (auto it = item.begin(); it != item.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

TEST(PrefsList, one_item_per_setting_with_its_live_state_in_key_order) {
    auto machine = make_sandbox(
        R"({"registry": {"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced": )"
        R"({"TaskbarAl": {"type": "REG_DWORD", "data": 0}, "Hidden": {"type": "REG_DWORD", "data": 7}}}})");
    const json listed = call(*machine, "api_prefs_list", json::object());
    ASSERT_EQ(listed["ok"], true);
    const json& items = listed["items"];
    // Stops the test on a shorter list; reading past the end of a const JSON array below would be
    // undefined behaviour.
    ASSERT_EQ(items.size(), 21u);
    EXPECT_EQ(keys_of(items[0]),
              (std::vector<std::string>{"id", "label", "section", "description", "recommendation",
                                        "control_type", "options", "current_index",
                                        "recommendation_label"}));
    EXPECT_EQ(items[0]["id"], "taskbar_alignment");
    // current_index is a position in options, not the registry value: TaskbarAl = 0 matches the
    // second option, whose value is 0, so the index is 1.
    EXPECT_EQ(items[0]["current_index"], 1);
    EXPECT_EQ(items[0]["options"],
              json::parse(R"([{"label": "居中", "value": 1}, {"label": "左对齐", "value": 0}])"));
    EXPECT_EQ(items[0]["recommendation_label"], "视情况");
    // An on/off setting has a single current member where a choice has options and current_index.
    EXPECT_EQ(keys_of(items[2]),
              (std::vector<std::string>{"id", "label", "section", "description", "recommendation",
                                        "control_type", "current", "recommendation_label"}));
    EXPECT_EQ(items[2]["current"], true);  // widgets: TaskbarDa absent, default 1
    EXPECT_EQ(items[16]["id"], "show_hidden_files");
    EXPECT_EQ(items[16]["current"], nullptr);  // 7 is neither on nor off
    EXPECT_EQ(items[16]["recommendation_label"], "推荐开启");
}

TEST(PrefsApply, refuses_without_confirm_before_the_hook_and_changes_nothing) {
    auto machine = make_sandbox(kDarkLight);
    int hooks = 0;
    // Counts its calls before doing the real path setup, so a count of 0 shows that the refusal
    // came first.
    const auto hook = [&] {
        ++hooks;
        return ensure_paths();
    };
    const json refused =
        call(*machine, "api_prefs_apply", {{"setting_id", "dark_mode"}, {"enabled", true}}, hook);
    EXPECT_EQ(refused, json({{"ok", false}, {"error", "需要 confirm=true"}}));
    EXPECT_EQ(hooks, 0);
    // Reads the live state back through the list; position 8 is the dark_mode item.
    EXPECT_EQ(call(*machine, "api_prefs_list", json::object())["items"][8]["current"], false);
}

TEST(PrefsApply, argument_checks_and_a_successful_apply) {
    auto machine = make_sandbox(kDarkLight);
    // Takes the arguments by value so that confirm can be added to each call; these cases get past
    // the confirm rule and reach the later checks.
    const auto apply = [&](json args) {
        args["confirm"] = true;
        return call(*machine, "api_prefs_apply", args);
    };
    EXPECT_EQ(apply({{"setting_id", "nope"}}), json({{"ok", false}, {"error", "未知设置"}}));
    EXPECT_EQ(apply({{"setting_id", "search_box_mode"}}),
              json({{"ok", false}, {"error", "需要 index"}}));
    // A missing index is answered under "error", but an index outside the options comes back under
    // "message", the same member a successful apply fills.
    EXPECT_EQ(apply({{"setting_id", "search_box_mode"}, {"index", 9}}),
              json({{"ok", false}, {"message", "无效选项"}}));
    EXPECT_EQ(apply({{"setting_id", "dark_mode"}, {"enabled", true}}),
              json({{"ok", true}, {"message", ""}}));
    EXPECT_EQ(call(*machine, "api_prefs_list", json::object())["items"][8]["current"], true);
    // A missing flag counts as off.
    EXPECT_EQ(apply({{"setting_id", "dark_mode"}}), json({{"ok", true}, {"message", ""}}));
    EXPECT_EQ(call(*machine, "api_prefs_list", json::object())["items"][8]["current"], false);
}

}  // namespace
}  // namespace pellucor
