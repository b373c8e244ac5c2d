// The experience tweaks and the service start-type table on a simulated PC.
#include <gtest/gtest.h>

#include <map>

#include "core/tweaks/bloatware_optimize.h"
#include "core/tweaks/ux_optimize.h"
#include "support/sandbox_fixture.h"
#include "support/tweak_checks.h"

namespace pellucor {
namespace {

using testing::make_sandbox;
using json = nlohmann::ordered_json;

TEST(ServiceTuning, has_239_rows_in_code_point_order_with_the_four_group_sizes) {
    // An assertion, not an expectation, because `front()` and `back()` below need a table that
    // isn't empty.
    ASSERT_EQ(kServiceTuning.size(), 239u);
    std::map<std::string_view, int> groups;
    for (std::size_t i = 0; i < kServiceTuning.size(); ++i) {
        ++groups[kServiceTuning[i].start];
        if (i > 0) {
            // Strictly less, so a service listed twice fails as well as one out of order. The
            // comparison is case-sensitive: capitals sort before small letters, which puts "ALG"
            // ahead of "AppIDSvc" and "wuauserv" at the end.
            EXPECT_LT(kServiceTuning[i - 1].service, kServiceTuning[i].service) << i;
        }
    }
    // 16 + 4 + 42 + 177 = 239. Comparing whole maps also rejects a misspelt start type, which
    // would appear as a fifth group.
    EXPECT_EQ(groups, (std::map<std::string_view, int>{
                          {"disabled", 16}, {"delayed-auto", 4}, {"auto", 42}, {"demand", 177}}));
    EXPECT_EQ(kServiceTuning.front().service, "AJRouter");
    EXPECT_EQ(kServiceTuning.back().service, "wuauserv");
}

// A machine with the first `installed` services of the table, each started automatically.
std::unique_ptr<sandbox::SandboxPlatform> machine_with_services(std::size_t installed,
                                                                bool standard_user = false,
                                                                json commands = json::object()) {
    // `ordered_json` keeps insertion order, so the services stay in table order and a test can
    // match `state.services[i]` with `kServiceTuning[i]`.
    json profile = {{"services", json::object()}, {"commands", std::move(commands)}};
    // `installed` must not exceed the table's 239 rows, as the index isn't checked.
    for (std::size_t i = 0; i < installed; ++i)
        profile["services"][std::string(kServiceTuning[i].service)] = {{"start", "auto"}};
    return make_sandbox(profile.dump().c_str(), standard_user);
}

// With 209 of the 239 services installed, the other 30 must be counted as skipped and must not
// turn the result into a failure.
TEST(ServiceTuning, sets_every_installed_service_and_counts_the_missing_ones_as_skipped) {
    auto machine = machine_with_services(209);
    const ActionResult expected{true,
                                "已调整 209/239 个 Windows 服务启动类型，30 个在本系统不存在已跳过"
                                "（高风险：可能影响打印、远程、Xbox 等功能）。"};
    EXPECT_EQ(configure_windows_services(*machine), expected);
    const auto state = machine->machine();
    for (std::size_t i = 0; i < 209; ++i)
        EXPECT_EQ(state.services[i].start, kServiceTuning[i].start) << kServiceTuning[i].service;
    // One command per row, including the 30 missing services: the tweak learns that a service is
    // absent from the answer of `sc`, not by asking beforehand.
    EXPECT_EQ(testing::commands_run(*machine).size(), 239u);
    EXPECT_EQ(testing::commands_run(*machine).front(), "sc config AJRouter start= disabled");
    // Setting a start type to its current value succeeds: the same counts again.
    EXPECT_EQ(configure_windows_services(*machine), expected);
}

TEST(ServiceTuning, a_standard_user_fails_with_the_last_existing_services_refusal) {
    // Only the first three rows exist and all are refused. The many "not installed" answers that
    // follow must not replace the refusal in the message.
    auto machine = machine_with_services(3, true);
    EXPECT_EQ(
        configure_windows_services(*machine),
        (ActionResult{false,
                      "未能调整服务启动类型（需管理员）: [SC] OpenService 失败 5:\n\n拒绝访问。"}));
    // With no service installed there is no refusal to quote, so the fixed fallback text appears,
    // and zero adjusted services count as a failure even for an administrator.
    EXPECT_EQ(configure_windows_services(*machine_with_services(0)),
              (ActionResult{false, "未能调整服务启动类型（需管理员）: 权限不足或服务均不可用"}));
}

TEST(ServiceTuning, refusals_are_cut_to_120_characters_and_english_missing_texts_skip) {
    // The repeated character takes three bytes in UTF-8, so cutting at 120 bytes instead of 120
    // characters would give a different text.
    std::string long_refusal;
    for (int i = 0; i < 200; ++i)
        long_refusal += "拒";
    // The keys leave out the `start=` part of the command. ALG is a real failure; AppIDSvc counts
    // as missing because of its text, whose unusual capitals show that case is ignored.
    const json commands = {
        {"sc config ALG", {{"exit", 5}, {"stderr", long_refusal}}},
        {"sc config AppIDSvc",
         {{"exit", 1},
          {"stdout", "The specified service Does Not Exist as an installed service."}}}};
    auto machine = machine_with_services(239, false, commands);
    std::string cut;
    for (int i = 0; i < 120; ++i)
        cut += "拒";
    // All 239 services are installed, but one is refused and one answers as missing: 239 - 1 - 1 =
    // 237 adjusted and 1 skipped.
    EXPECT_EQ(configure_windows_services(*machine).message,
              "已调整 237/239 个 Windows 服务启动类型，1 个在本系统不存在已跳过；部分失败: " + cut +
                  "（高风险：可能影响打印、远程、Xbox 等功能）。");
}

// There is no failure text here, since these tweaks write only under HKCU and are expected to
// succeed for a standard user.
struct UxCase {
    ActionResult (*tweak)(platform::Platform&);
    std::vector<RegEntry> writes;
    const char* success;
};

TEST(ExperienceTweaks, write_current_user_values_even_without_administrator_rights) {
    const std::string advanced =
        "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
    const std::string cdm =
        "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\ContentDeliveryManager";
    const UxCase cases[] = {
        {speed_up_explorer_and_menus,
         {{"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Serialize",
           "StartupDelayInMSec",
           std::int64_t{0},
           {}},
          {"HKCU\\Control Panel\\Desktop", "MenuShowDelay", std::string("0"), {}}},
         "已加快资源管理器启动与菜单展开（StartupDelay / MenuShowDelay）。"},
        {disable_visual_effects,
         {{advanced, "TaskbarAnimations", std::int64_t{0}, {}},
          {advanced, "ListviewShadow", std::int64_t{0}, {}},
          {"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
           "EnableTransparency",
           std::int64_t{0},
           {}},
          {"HKCU\\Software\\Microsoft\\Windows\\DWM", "EnableAeroPeek", std::int64_t{0}, {}}},
         "已关闭任务栏动画、列表阴影、透明与 Aero Peek。"},
        {disable_start_menu_web_search,
         {{"HKCU\\Software\\Policies\\Microsoft\\Windows\\Explorer",
           "DisableSearchBoxSuggestions",
           std::int64_t{1},
           {}}},
         "已禁用开始菜单搜索框的网络建议。"},
        {disable_preinstalled_apps,
         {{cdm, "PreInstalledAppsEnabled", std::int64_t{0}, {}},
          {cdm, "PreInstalledAppsEverEnabled", std::int64_t{0}, {}},
          {cdm, "OemPreInstalledAppsEnabled", std::int64_t{0}, {}},
          {cdm, "SilentInstalledAppsEnabled", std::int64_t{0}, {}}},
         "已阻止 OEM / 预装应用自动安装。"},
    };
    for (const UxCase& c : cases) {
        // The sandbox runs without administrator rights, so a tweak that gained a machine-wide
        // value would fail here.
        auto machine = make_sandbox("{}", true);
        EXPECT_EQ(c.tweak(*machine), (ActionResult{true, c.success}));
        testing::expect_written(*machine, c.writes);
        // The count complements the check above: a tweak that writes anything beyond its listed
        // values fails.
        EXPECT_EQ(testing::values_set(*machine).size(), c.writes.size()) << c.success;
    }
}

}  // namespace
}  // namespace pellucor
