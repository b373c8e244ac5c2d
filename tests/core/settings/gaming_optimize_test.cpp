// The game settings catalogue: its data pinned row by row, and the reads and writes the page
// relies on.
#include "core/settings/gaming_optimize.h"

#include <gtest/gtest.h>

#include "core/tweaks/optimize.h"
#include "core/tweaks/registry_query.h"
#include "support/sandbox_fixture.h"

namespace pellucor::gaming {
namespace {

using pellucor::testing::make_sandbox;

// These key paths are std::string rather than char pointers so that the expected rows can be
// joined with + to the rest of a toggle's description.
const std::string kGameBar = "HKCU\\Software\\Microsoft\\GameBar";
const std::string kStore = "HKCU\\System\\GameConfigStore";
const std::string kDvr = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\GameDVR";
const std::string kMouse = "HKCU\\Control Panel\\Mouse";

// One toggle as "path|name|on/off|default|optional".
std::string describe(const RegistryToggle& t) {
    // Spells out the first on and off value and marks a toggle that has further ones with "|more",
    // so an extra accepted value cannot slip past the comparison. at(0) throws on an empty list,
    // which makes a toggle without values fail the test. The tip index, for example, becomes its
    // path followed by "|GamePanelStartupTipIndex|3/0|3|optional".
    return t.path + "|" + t.name + "|" + std::to_string(t.on_values.at(0)) + "/" +
           std::to_string(t.off_values.at(0)) + "|" + std::to_string(t.default_value) +
           (t.is_optional ? "|optional" : "") +
           (t.on_values.size() == 1 && t.off_values.size() == 1 ? "" : "|more");
}

// Pins the catalogue as data. A change to a label, a registry path or a default has to be made
// here as well, so it cannot happen by accident.
TEST(GameCatalogue, rows_are_the_six_settings_in_display_order) {
    struct Row {
        const char* id;
        const char* label;
        const char* section;
        const char* recommendation;
        const char* description;
        // Compared as a vector, so the order of the toggles counts as well as their content.
        std::vector<std::string> toggles;
        // True for a row that is read and written by its own functions instead of by toggles.
        bool custom;
    };
    // On is not 1 throughout. The four fullscreen values are on at 0 and off at 1 or 2, and
    // hardware scheduling is on at 2 and off at 1. Its default is also 1, so a machine without the
    // value counts as off. Mouse acceleration has no toggles because it stores three strings,
    // which the DWORD toggles cannot express.
    const std::vector<Row> expected = {
        {"game_mode",
         "游戏模式",
         "游戏设置",
         "on",
         "启用 Windows 自动游戏模式，优先保障前台游戏资源。",
         {kGameBar + "|AllowAutoGameMode|1/0|1", kGameBar + "|AutoGameModeEnabled|1/0|1"},
         false},
        {"game_bar",
         "Xbox 游戏栏",
         "游戏设置",
         "off",
         "Xbox Game Bar 覆盖层、启动面板与相关提示。",
         {kStore + "|GameBarEnabled|1/0|1", kGameBar + "|ShowStartupPanel|1/0|1|optional",
          kGameBar + "|UseNexusForGameBarEnabled|1/0|1|optional",
          kGameBar + "|GamePanelStartupTipIndex|3/0|3|optional"},
         false},
        {"background_recording",
         "后台录制 / Game DVR",
         "游戏设置",
         "off",
         "后台录制、历史捕获与 Game DVR 策略。关闭可减轻 CPU/GPU 占用。",
         {kDvr + "|AppCaptureEnabled|1/0|1", kDvr + "|HistoricalCaptureEnabled|1/0|0|optional",
          kStore + "|GameDVR_Enabled|1/0|1",
          kStore + "|GameDVR_HistoricalCaptureEnabled|1/0|0|optional",
          "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\GameDVR|AllowGameDVR|1/0|1"},
         false},
        {"mouse_acceleration",
         "鼠标加速",
         "输入",
         "off",
         "关闭后可获得更线性鼠标移动，适合 FPS 竞技。",
         {},
         true},
        {"fullscreen_optimizations",
         "全屏优化 (FSO)",
         "显示",
         "depends",
         "Windows 全屏优化与 DXGI 兼容行为；部分老游戏可尝试关闭。",
         {kStore + "|GameDVR_DXGIHonorFSEWindowsCompatible|0/1|0",
          kStore + "|GameDVR_FSEBehavior|0/2|0", kStore + "|GameDVR_FSEBehaviorMode|0/2|0",
          kStore + "|GameDVR_HonorUserFSEBehaviorMode|0/1|0"},
         false},
        {"hw_gpu_scheduling",
         "硬件加速 GPU 计划",
         "显示",
         "on",
         "HAGS：将部分 GPU 调度交给硬件，Win10 2004+ 可用，需重启。",
         {"HKLM\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers|HwSchMode|2/1|1"},
         false},
    };
    const auto& settings = GAMING_SETTINGS();
    // Stops on a wrong size, because the loop indexes the catalogue by the expected rows.
    ASSERT_EQ(settings.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Adds the row's id to a failure inside the loop, which would otherwise not say which
        // setting was wrong.
        SCOPED_TRACE(expected[i].id);
        const GamingSettingDef& s = settings[i];
        EXPECT_EQ(s.id, expected[i].id);
        EXPECT_EQ(s.label, expected[i].label);
        EXPECT_EQ(s.section, expected[i].section);
        EXPECT_EQ(s.recommendation, expected[i].recommendation);
        EXPECT_EQ(s.description, expected[i].description);
        EXPECT_EQ(s.control_type, "toggle");
        std::vector<std::string> toggles;
        for (const RegistryToggle& t : s.toggles)
            toggles.push_back(describe(t));
        EXPECT_EQ(toggles, expected[i].toggles);
        EXPECT_EQ(s.custom_get != nullptr && s.custom_apply != nullptr, expected[i].custom);
        // Compares addresses, not contents: the index must point into the catalogue itself.
        // Copying or reallocating the list after the index is built would leave the pointers on
        // the wrong objects.
        EXPECT_EQ(SETTINGS_BY_ID().at(s.id), &s);
    }
    EXPECT_EQ(SECTION_ORDER(), (std::vector<std::string>{"游戏设置", "输入", "显示"}));
}

// One machine and the two answers the page needs about one setting. They are kept apart because
// they can differ: the state is what the registry holds, the checked flag is what the page
// proposes.
struct StateCase {
    const char* name;
    const char* registry;  // the profile's "registry" object
    const char* id;
    // An empty optional means unknown, which is a different answer from off.
    SettingState state;
    bool checked;
};

class GameState : public ::testing::TestWithParam<StateCase> {};

TEST_P(GameState, reads_the_registry_as_windows_holds_it) {
    const StateCase& c = GetParam();
    // Wraps the registry fragment into a full profile. The joined string is a temporary that lives
    // until make_sandbox returns.
    auto machine = make_sandbox((std::string(R"({"registry": )") + c.registry + "}").c_str());
    EXPECT_EQ(get_setting_state(*machine, c.id), c.state);
    // The recommendation decides first: "on" is checked and "off" is unchecked whatever the
    // registry says. "depends" follows the current state. An unknown id is unchecked.
    EXPECT_EQ(default_checked(*machine, c.id), c.checked);
}

// A single required value at off turns the whole setting off, as the one fullscreen value of 2
// shows while its three neighbours sit at their defaults. Optional values have no say: the startup
// panel at 1 does not outvote GameBarEnabled at 0. A value in neither list, such as 5 for hardware
// scheduling, gives unknown. For the mouse a threshold of 6 is enough for on, although MouseSpeed
// is 0.
INSTANTIATE_TEST_SUITE_P(
    Machines, GameState,
    ::testing::Values(
        StateCase{"no_gamebar_values_is_game_mode_on", "{}", "game_mode", true, true},
        StateCase{
            "optional_startup_panel_does_not_count",
            R"({"HKCU\\System\\GameConfigStore": {"GameBarEnabled": {"type": "REG_DWORD", "data": 0}},
                      "HKCU\\Software\\Microsoft\\GameBar": {"ShowStartupPanel": {"type": "REG_DWORD", "data": 1}}})",
            "game_bar", false, false},
        StateCase{
            "hags_value_outside_both_lists_is_unknown_but_checked",
            R"({"HKLM\\SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers": {"HwSchMode": {"type": "REG_DWORD", "data": 5}}})",
            "hw_gpu_scheduling", std::nullopt, true},
        StateCase{
            "fso_one_off_value_is_off_and_unchecked",
            R"({"HKCU\\System\\GameConfigStore": {"GameDVR_FSEBehaviorMode": {"type": "REG_DWORD", "data": 2}}})",
            "fullscreen_optimizations", false, false},
        StateCase{"fso_defaults_are_on_and_checked", "{}", "fullscreen_optimizations", true, true},
        StateCase{"mouse_strings_zero_are_off",
                  R"({"HKCU\\Control Panel\\Mouse": {"MouseSpeed": {"type": "REG_SZ", "data": "0"},
                      "MouseThreshold1": {"type": "REG_SZ", "data": "0"}, "MouseThreshold2": {"type": "REG_SZ", "data": "0"}}})",
                  "mouse_acceleration", false, false},
        StateCase{"mouse_one_threshold_six_is_on",
                  R"({"HKCU\\Control Panel\\Mouse": {"MouseSpeed": {"type": "REG_SZ", "data": "0"},
                      "MouseThreshold1": {"type": "REG_SZ", "data": "6"}}})",
                  "mouse_acceleration", true, false},
        StateCase{"unknown_id_is_unknown", "{}", "no_such_setting", std::nullopt, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(GameApply, game_bar_writes_the_tip_index_with_the_others) {
    auto machine = make_sandbox();
    ASSERT_EQ(apply_setting(*machine, "game_bar", true), (ActionResult{true, ""}));
    // Optional values are left out when reading the state but are still written. This one is on at
    // 3, so a writer that put a plain 1 everywhere would fail here.
    EXPECT_EQ(_read_dword(*machine, kGameBar, "GamePanelStartupTipIndex"), 3);
    ASSERT_EQ(apply_setting(*machine, "game_bar", false), (ActionResult{true, ""}));
    EXPECT_EQ(_read_dword(*machine, kGameBar, "GamePanelStartupTipIndex"), 0);
    EXPECT_EQ(_read_dword(*machine, kStore, "GameBarEnabled"), 0);
    // Reads the setting back, so that what apply writes as off is also what the reader takes for
    // off.
    EXPECT_EQ(get_setting_state(*machine, "game_bar"), SettingState(false));
}

TEST(GameApply, recording_off_as_standard_user_writes_hkcu_and_reports_the_policy_value) {
    auto machine = make_sandbox("{}", /*standard_user=*/true);
    // The policy value sits under HKLM, which a standard user may not write. It is not optional,
    // so its failure becomes the result, prefixed with the name of the value.
    EXPECT_EQ(apply_setting(*machine, "background_recording", false),
              (ActionResult{false, std::string("AllowGameDVR: ") + kAccessDeniedText}));
    // The per-user values are written in spite of the failed result: nothing is rolled back. A
    // caller must therefore read the state again instead of assuming that a failure changed
    // nothing.
    for (const auto& [path, name] : std::vector<std::pair<std::string, const char*>>{
             {kDvr, "AppCaptureEnabled"},
             {kDvr, "HistoricalCaptureEnabled"},
             {kStore, "GameDVR_Enabled"},
             {kStore, "GameDVR_HistoricalCaptureEnabled"}}) {
        EXPECT_EQ(_read_dword(*machine, path, name), 0) << name;
    }
}

TEST(GameApply, mouse_acceleration_writes_three_strings) {
    auto machine = make_sandbox();
    ASSERT_EQ(apply_setting(*machine, "mouse_acceleration", true), (ActionResult{true, ""}));
    // Takes the text without checking that the read succeeded, so it is used after an asserted
    // write has put the values there.
    const auto text = [&](const char* name) {
        return read_registry_value(*machine, kMouse, name)->text;
    };
    // Windows keeps the mouse settings as strings, so a DWORD with the same number would be the
    // wrong type.
    EXPECT_EQ(read_registry_value(*machine, kMouse, "MouseSpeed")->type, platform::RegType::sz);
    // Joins speed 1, threshold 6 and threshold 10 into "1610", which checks the three values in
    // one comparison.
    EXPECT_EQ(text("MouseSpeed") + text("MouseThreshold1") + text("MouseThreshold2"), "1610");
    ASSERT_EQ(apply_setting(*machine, "mouse_acceleration", false), (ActionResult{true, ""}));
    EXPECT_EQ(text("MouseSpeed") + text("MouseThreshold1") + text("MouseThreshold2"), "000");
    EXPECT_EQ(get_setting_state(*machine, "mouse_acceleration"), SettingState(false));
}

TEST(GameApply, unknown_id_is_refused) {
    // The sandbox is a temporary that lives until the end of the statement, long enough for the
    // call that borrows it.
    EXPECT_EQ(apply_setting(*make_sandbox(), "nope", true), (ActionResult{false, "未知设置"}));
}

}  // namespace
}  // namespace pellucor::gaming
