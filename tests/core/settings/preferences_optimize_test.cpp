// The preferences catalogue: its data pinned, the Windows 11 test, the dropdowns, the classic
// context menu key and the Explorer restart asked only where the shell needs it.
#include "core/settings/preferences_optimize.h"

#include <gtest/gtest.h>

#include "core/tweaks/optimize.h"
#include "core/tweaks/registry_query.h"
#include "support/sandbox_fixture.h"

namespace pellucor::preferences {
namespace {

using pellucor::testing::make_sandbox;
using pellucor::testing::runs_starting_with;

const std::string kAdvanced =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
// The tweak's value lives in a subkey of this key. The test at the end needs the parent's path to
// see that it is removed too.
const std::string kClassKey =
    "HKCU\\SOFTWARE\\Classes\\CLSID\\{86ca1aa0-34aa-4e8b-a509-50c905bae2a2}";

// Counts the restarts over the machine's whole life, so the tests compare running totals: a 2
// after an earlier 1 means one more restart.
long restarts(const sandbox::SandboxPlatform& machine) {
    return runs_starting_with(machine, "taskkill /F /IM explorer.exe");
}

// Builds a profile whose registry reports the given build. The extra text lands inside the
// "registry" object, right after the version key is closed, so it must begin with a comma and hold
// complete keys. The final two braces close the registry and the profile.
std::string profile_on_build(const char* build, const std::string& more = "") {
    return std::string(R"({"registry": {"HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion": )"
                       R"({"CurrentBuildNumber": {"type": "REG_SZ", "data": ")") +
           build + "\"}}" + more + "}}";
}

// A machine, its restarter and the catalogue as that machine shows it.
struct Bench {
    // The members are initialised in the order they are declared, not in the order written here.
    // The restarter needs the machine and the catalogue needs both, so reordering the declarations
    // would hand out references to objects that do not exist yet.
    explicit Bench(const std::string& profile = "{}", bool standard_user = false)
        : machine(make_sandbox(profile.c_str(), standard_user)),
          restarter(*machine),
          prefs(*machine, restarter) {}
    std::unique_ptr<sandbox::SandboxPlatform> machine;
    ExplorerRestarter restarter;
    Preferences prefs;
};

TEST(Win11Test, build_number_decides_and_unparsable_counts_as_eleven) {
    // The limit is build 22000, tested from both sides: 19045 is below it, and 22000 itself
    // already counts as eleven.
    EXPECT_FALSE(_is_win11("10.0.19045"));
    EXPECT_TRUE(_is_win11("10.0.22000"));
    EXPECT_TRUE(_is_win11("10.0.22631"));
    EXPECT_TRUE(_is_win11("10.0.beta"));
    EXPECT_TRUE(_is_win11(""));
    // The catalogue takes the build from the machine's registry, where it is a bare "19045", not
    // the dotted form used above.
    EXPECT_FALSE(Bench(profile_on_build("19045")).prefs.is_win11());
    EXPECT_TRUE(Bench(profile_on_build("22000")).prefs.is_win11());
}

// Pins the rows as data and in order. For a toggle setting the table shows the first toggle alone.
// Further toggles and a few key paths are checked one by one after the loop.
TEST(PreferencesCatalogue, rows_restarts_and_dropdowns_are_the_documented_ones) {
    struct Row {
        const char* id;
        const char* label;
        const char* section;
        const char* recommendation;
        // What is compared is built in the loop below: a toggle gives "name|on/off|default", a
        // dropdown the name of its value. The key path is not part of it.
        const char* first_value;  // "path|name|on/off|default", "dropdown path|name", "custom"
        // Whether a successful change must restart Explorer to become visible.
        bool restart;
    };
    const std::string end_task = kAdvanced + "\\TaskbarDeveloperSettings";
    // Several rows are reversed. HideFileExt and DisableSearchBoxSuggestions name the opposite of
    // the setting, so on is stored as 0. Hidden uses 1 and 2 instead of 1 and 0, and its default
    // of 2 means hidden files are not shown. Writing a plain 0 for off would be wrong there.
    const std::vector<Row> expected = {
        {"taskbar_alignment", "任务栏对齐方式", "任务栏", "depends", "TaskbarAl", true},
        {"search_box_mode", "任务栏搜索框", "任务栏", "depends", "SearchboxTaskbarMode", true},
        {"taskbar_widgets", "任务栏小组件", "任务栏", "off", "TaskbarDa|1/0|1", true},
        {"taskbar_task_view", "任务视图按钮", "任务栏", "depends", "ShowTaskViewButton|1/0|1",
         true},
        {"taskbar_end_task", "任务栏「结束任务」", "任务栏", "on", "TaskbarEndTask|1/0|0", true},
        {"show_seconds_clock", "时钟显示秒", "任务栏", "depends", "ShowSecondsInSystemClock|1/0|0",
         true},
        {"taskbar_last_active", "点击切换到上次窗口", "任务栏", "depends", "LastActiveClick|1/0|0",
         true},
        {"bing_search", "Bing 搜索建议", "任务栏", "off", "DisableSearchBoxSuggestions|0/1|0",
         true},
        {"dark_mode", "深色模式", "外观", "depends", "AppsUseLightTheme|0/1|1", true},
        {"explorer_sync_notifications", "同步提供程序通知", "资源管理器", "off",
         "ShowSyncProviderNotifications|1/0|1", false},
        {"system_suggestions", "系统建议", "资源管理器", "off",
         "SystemPaneSuggestionsEnabled|1/0|1", false},
        {"toast_notifications", "Toast 通知", "资源管理器", "depends", "ToastEnabled|1/0|1", false},
        {"explorer_compact", "紧凑视图", "资源管理器", "depends", "UseCompactMode|1/0|0", true},
        {"snap_assist", "贴靠布局悬浮窗", "资源管理器", "depends", "EnableSnapAssistFlyout|1/0|1",
         true},
        {"item_checkboxes", "项目复选框", "资源管理器", "depends", "AutoCheckSelect|1/0|0", true},
        {"show_file_extensions", "显示文件扩展名", "资源管理器", "on", "HideFileExt|0/1|1", true},
        {"show_hidden_files", "显示隐藏文件", "资源管理器", "on", "Hidden|1/2|2", true},
        {"clipboard_history", "剪贴板历史", "资源管理器", "on", "EnableClipboardHistory|1/0|0",
         false},
        {"window_shake", "窗口摇动最小化", "资源管理器", "depends", "DisallowShaking|0/1|0", true},
        {"launch_to_this_pc", "打开到「此电脑」", "资源管理器", "depends", "LaunchTo|1/2|2", true},
        {"classic_context_menu", "经典右键菜单", "资源管理器", "on", "custom", true},
    };
    Bench bench;
    const auto& settings = bench.prefs.PREFERENCES_SETTINGS();
    // The loop indexes by the expected rows, so a shorter catalogue has to stop the test here.
    ASSERT_EQ(settings.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const PreferenceSettingDef& s = settings[i];
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(s.id, expected[i].id);
        EXPECT_EQ(s.label, expected[i].label);
        EXPECT_EQ(s.section, expected[i].section);
        EXPECT_EQ(s.recommendation, expected[i].recommendation);
        EXPECT_EQ(s.explorer_refresh, expected[i].restart);
        EXPECT_FALSE(s.description.empty());
        std::string first;
        // The kind decides which fields are meaningful. The dropdown and custom cases come first
        // because toggles.at(0) throws when a setting has no toggles.
        if (s.control_type == "dropdown") {
            first = s.dropdown_name;
        } else if (s.custom_apply) {
            first = "custom";
        } else {
            const RegistryToggle& t = s.toggles.at(0);
            first = t.name + "|" + std::to_string(t.on_values.at(0)) + "/" +
                    std::to_string(t.off_values.at(0)) + "|" + std::to_string(t.default_value);
        }
        EXPECT_EQ(first, expected[i].first_value);
    }
    // This value lives in a subkey of the Advanced key, which the name in the table would not
    // reveal.
    EXPECT_EQ(bench.prefs.find("taskbar_end_task")->toggles.at(0).path, end_task);
    EXPECT_EQ(bench.prefs.find("show_file_extensions")->description,
              "在文件名后显示 .txt、.exe 等扩展名。");
    const auto& widgets = bench.prefs.find("taskbar_widgets")->toggles;
    // Asserted before the list is indexed, since a shorter one would be read past its end.
    ASSERT_EQ(widgets.size(), 3u);
    // The policy toggles need administrator rights. Being optional, they can fail without failing
    // the setting, which a later test relies on.
    EXPECT_TRUE(widgets[1].is_optional && widgets[2].is_optional);
    EXPECT_EQ(widgets[1].path, "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\Windows Feeds");
    EXPECT_TRUE(bench.prefs.find("toast_notifications")->toggles.at(1).is_optional);
    EXPECT_EQ(SECTION_ORDER(), (std::vector<std::string>{"任务栏", "外观", "资源管理器"}));
}

// Lists the options as "label=value" in display order. The position in this list is the index the
// dropdown calls use. The id must exist, because the result of find is used unchecked.
std::vector<std::string> option_labels(const Preferences& prefs, const char* id) {
    std::vector<std::string> labels;
    for (const DropdownOption& o : prefs.find(id)->dropdown_options)
        labels.push_back(o.label + "=" + std::to_string(o.value));
    return labels;
}

TEST(Dropdowns, options_follow_the_windows_version) {
    // The full search box is stored as 3 on Windows 11 and as 2 on Windows 10, while 2 on Windows
    // 11 means icon and label. The same number thus has two meanings, and the option list must
    // match the machine.
    EXPECT_EQ(option_labels(Bench(profile_on_build("22631")).prefs, "search_box_mode"),
              (std::vector<std::string>{"隐藏=0", "仅图标=1", "图标+标签=2", "搜索框=3"}));
    EXPECT_EQ(option_labels(Bench(profile_on_build("19045")).prefs, "search_box_mode"),
              (std::vector<std::string>{"隐藏=0", "仅图标=1", "搜索框=2"}));
    // Position and value differ here: centred is index 0 with the value 1, left is index 1 with
    // the value 0.
    EXPECT_EQ(option_labels(Bench().prefs, "taskbar_alignment"),
              (std::vector<std::string>{"居中=1", "左对齐=0"}));
}

TEST(Dropdowns, index_of_the_stored_value_or_zero) {
    // No value is stored, and the answer is the first option.
    EXPECT_EQ(Bench().prefs.get_dropdown_index("taskbar_alignment"), 0);
    // A stored 3 matches none of the values 0, 1 and 2 offered on build 19045, so the index falls
    // back to 0 instead of pointing past the list.
    const Bench ten(profile_on_build(
        "19045", R"(, "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Search": )"
                 R"({"SearchboxTaskbarMode": {"type": "REG_DWORD", "data": 3}})"));
    EXPECT_EQ(ten.prefs.get_dropdown_index("search_box_mode"), 0);
    const Bench eleven(profile_on_build(
        "22631", R"(, "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Search": )"
                 R"({"SearchboxTaskbarMode": {"type": "REG_DWORD", "data": 3}})"));
    // The same stored 3 on build 22631 belongs to the fourth option, which is index 3.
    EXPECT_EQ(eleven.prefs.get_dropdown_index("search_box_mode"), 3);
    EXPECT_EQ(eleven.prefs.get_dropdown_index("dark_mode"), 0);  // not a dropdown
    // A dropdown has no on or off, so its toggle state is unknown.
    EXPECT_EQ(eleven.prefs.get_setting_state("search_box_mode"), std::nullopt);
}

TEST(Dropdowns, choosing_writes_once_and_restarts_and_the_stored_option_writes_nothing) {
    Bench bench;
    // The argument is an index, not a value: index 1 is left aligned, which the next check finds
    // stored as 0.
    EXPECT_EQ(bench.prefs.apply_dropdown("taskbar_alignment", 1), (ActionResult{true, ""}));
    EXPECT_EQ(_read_dword(*bench.machine, kAdvanced, "TaskbarAl"), 0);
    EXPECT_EQ(restarts(*bench.machine), 1);
    // Moves past the restart throttle. Without this step a needless second restart could be
    // swallowed by the throttle, and the journal check below would prove less.
    bench.machine->advance_clock(10);
    const auto journal_size = bench.machine->journal().size();
    EXPECT_EQ(bench.prefs.apply_dropdown("taskbar_alignment", 1), (ActionResult{true, ""}));
    EXPECT_EQ(bench.machine->journal().size(), journal_size);  // no write, no restart
    // With two options the valid indexes are 0 and 1, so 2 and -1 test both ends. A setting that
    // is not a dropdown is refused with the same message.
    EXPECT_EQ(bench.prefs.apply_dropdown("taskbar_alignment", 2),
              (ActionResult{false, "无效选项"}));
    EXPECT_EQ(bench.prefs.apply_dropdown("taskbar_alignment", -1),
              (ActionResult{false, "无效选项"}));
    EXPECT_EQ(bench.prefs.apply_dropdown("dark_mode", 0), (ActionResult{false, "无效选项"}));
}

TEST(PreferenceToggles, documented_reads_and_writes) {
    // The two theme values disagree: applications are dark, the system is light. One value at off
    // is enough, so dark mode reads as off.
    Bench bench(
        R"({"registry": {"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize": )"
        R"({"AppsUseLightTheme": {"type": "REG_DWORD", "data": 0}, "SystemUsesLightTheme": {"type": "REG_DWORD", "data": 1}}}})");
    EXPECT_EQ(bench.prefs.get_setting_state("dark_mode"), SettingState(false));
    // Hidden is not stored here, so its default of 2 decides, and that is the off value.
    EXPECT_EQ(bench.prefs.get_setting_state("show_hidden_files"), SettingState(false));
    ASSERT_TRUE(bench.prefs.apply_setting("show_hidden_files", true).ok);
    EXPECT_EQ(_read_dword(*bench.machine, kAdvanced, "Hidden"), 1);
    bench.machine->advance_clock(10);
    ASSERT_TRUE(bench.prefs.apply_setting("show_hidden_files", false).ok);
    EXPECT_EQ(_read_dword(*bench.machine, kAdvanced, "Hidden"), 2);
    // Turning the suggestions off writes a 1, because the value is a policy that disables them.
    ASSERT_TRUE(bench.prefs.apply_setting("bing_search", false).ok);
    EXPECT_EQ(_read_dword(*bench.machine, "HKCU\\Software\\Policies\\Microsoft\\Windows\\Explorer",
                          "DisableSearchBoxSuggestions"),
              1);
}

TEST(PreferenceToggles, widgets_off_without_rights_ignores_the_optional_policy_failures) {
    Bench bench("{}", /*standard_user=*/true);
    // The two policy values are under HKLM and a standard user cannot write them. They are
    // optional, so the result is still a success with no message, and the per-user value that
    // hides the button is written.
    EXPECT_EQ(bench.prefs.apply_setting("taskbar_widgets", false), (ActionResult{true, ""}));
    EXPECT_EQ(_read_dword(*bench.machine, kAdvanced, "TaskbarDa"), 0);
    // The ignored failures do not hold back the restart, since the setting as a whole succeeded.
    EXPECT_EQ(restarts(*bench.machine), 1);
}

TEST(ExplorerRestartRequests, only_for_marked_settings_only_on_success_and_throttled) {
    // Denies the Advanced key alone, so settings stored elsewhere can still be written on the same
    // machine. That gives one bench a failing write and several successful ones.
    Bench bench(
        R"({"deny": ["HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced"]})");
    EXPECT_FALSE(bench.prefs.apply_setting("show_file_extensions", true).ok);
    EXPECT_EQ(restarts(*bench.machine), 0);  // a failed write never restarts
    ASSERT_TRUE(bench.prefs.apply_setting("clipboard_history", true).ok);
    EXPECT_EQ(restarts(*bench.machine), 0);  // not a shell setting
    // Both changes need a restart and the clock does not move between them, so the second request
    // falls into the window of the first. Explorer is stopped once for the pair.
    ASSERT_TRUE(bench.prefs.apply_setting("dark_mode", true).ok);
    ASSERT_TRUE(bench.prefs.apply_setting("classic_context_menu", true).ok);
    EXPECT_EQ(restarts(*bench.machine), 1);  // two requests in one burst
    // Once the window has passed, the next change restarts Explorer again and the total rises to
    // 2.
    bench.machine->advance_clock(3);
    ASSERT_TRUE(bench.prefs.apply_setting("dark_mode", false).ok);
    EXPECT_EQ(restarts(*bench.machine), 2);
}

// This setting is stored as the presence of a key, not as a number, so it is turned off by
// deleting and not by writing 0.
TEST(ClassicContextMenu, on_creates_the_key_and_off_removes_both_keys) {
    Bench bench;
    // On a fresh machine the key is absent, which means off, not unknown.
    EXPECT_EQ(bench.prefs.get_setting_state("classic_context_menu"), SettingState(false));
    ASSERT_EQ(bench.prefs.apply_setting("classic_context_menu", true), (ActionResult{true, ""}));
    EXPECT_EQ(bench.prefs.get_setting_state("classic_context_menu"), SettingState(true));
    const auto value = read_registry_value(*bench.machine, kClassKey + "\\InprocServer32", "");
    // Asserted first because the next line dereferences the result.
    ASSERT_TRUE(value.ok());
    EXPECT_EQ(*value, platform::RegValue::sz(""));
    // Leaves the restart window, so that turning the setting off is counted as a second restart.
    bench.machine->advance_clock(10);
    ASSERT_EQ(bench.prefs.apply_setting("classic_context_menu", false), (ActionResult{true, ""}));
    EXPECT_EQ(bench.prefs.get_setting_state("classic_context_menu"), SettingState(false));
    // The parent key must go as well as its subkey. Deleting the subkey alone would leave an empty
    // class entry behind.
    EXPECT_FALSE(read_registry_values(*bench.machine, kClassKey).ok());
    EXPECT_EQ(restarts(*bench.machine), 2);
    // Off is not repeatable: with the keys gone, the deletion fails and the failure is reported. A
    // caller that does not want this error should look at the state first.
    const ActionResult again = bench.prefs.apply_setting("classic_context_menu", false);
    EXPECT_FALSE(again.ok);
    // rfind with position 0 tests for a prefix. Error 2 is the Windows code for something not
    // found, and the text after it is left open.
    EXPECT_EQ(again.message.rfind("[WinError 2] ", 0), 0u) << again.message;
    EXPECT_EQ(restarts(*bench.machine), 2);
}

TEST(PreferenceDefaults, depends_follows_the_state_and_unknown_ids_are_refused) {
    Bench bench;
    // For "depends" the proposal is the current state. Nothing is stored on this machine, so the
    // defaults decide: 1 for the snap flyout and 0 for the check boxes.
    EXPECT_TRUE(bench.prefs.default_checked("snap_assist"));        // depends, on by default
    EXPECT_FALSE(bench.prefs.default_checked("item_checkboxes"));   // depends, off by default
    // The clipboard history is off on this machine, as its default is 0, yet it is proposed as
    // checked because its recommendation is "on".
    EXPECT_TRUE(bench.prefs.default_checked("clipboard_history"));  // on
    // An unknown id gives a refusal when written and an unknown state when read, so neither call
    // throws.
    EXPECT_EQ(bench.prefs.apply_setting("nope", true), (ActionResult{false, "未知设置"}));
    EXPECT_EQ(bench.prefs.get_setting_state("nope"), std::nullopt);
}

}  // namespace
}  // namespace pellucor::preferences
