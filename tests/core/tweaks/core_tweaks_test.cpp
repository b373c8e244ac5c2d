// The core performance and maintenance tweaks on a simulated PC: the values each one writes,
// its messages, and what a process without administrator rights gets.
#include <gtest/gtest.h>

#include "core/text.h"
#include "core/tweaks/optimize.h"
#include "support/sandbox_fixture.h"
#include "support/tweak_checks.h"

namespace pellucor {
namespace {

using testing::expect_written;
using testing::make_sandbox;

using testing::kGamesTaskKey;
using testing::kSystemProfileKey;

// One row drives two tests: an administrator run, which compares `writes` and `success`, and a
// standard-user run, which uses `failure_prefix` and `current_user_only`.
struct RegistryTweakCase {
    const char* name;
    ActionResult (*tweak)(platform::Platform&);
    // Order matters: the administrator test compares this list with the sequence of writes the
    // sandbox recorded, so a row must list its values in the order the tweak sets them.
    std::vector<RegEntry> writes;
    const char* success;
    // Compared only where `current_user_only` is false; the refusal text is appended to it to form
    // the whole expected message.
    const char* failure_prefix;
    // True when every path in `writes` is under HKCU. One machine-wide value makes it false, as in
    // `restore_system_latency_defaults`, whose first four writes are still under HKCU.
    bool current_user_only;
};

const std::vector<RegistryTweakCase>& registry_tweaks() {
    // The C++ type of each value is part of the expectation: `std::string("0")` stands for text
    // and `std::int64_t{0}` for a number. The 64-bit integer also lets 0xFFFFFFFF stay the
    // positive number 4294967295.
    static const std::vector<RegistryTweakCase> cases = {
        {"optimize_multimedia_scheduler",
         optimize_multimedia_scheduler,
         {{kSystemProfileKey, "NoLazyMode", std::int64_t{1}, {}},
          {kSystemProfileKey, "AlwaysOn", std::int64_t{1}, {}},
          {kSystemProfileKey, "NetworkThrottlingIndex", std::int64_t{0xFFFFFFFF}, {}},
          {kSystemProfileKey, "SystemResponsiveness", std::int64_t{10}, {}},
          {kGamesTaskKey, "Priority", std::int64_t{2}, {}},
          {kGamesTaskKey, "Scheduling Category", std::string("High"), {}},
          {kGamesTaskKey, "SFIO Priority", std::string("High"), {}},
          {kGamesTaskKey, "GPU Priority", std::int64_t{8}, {}}},
         "已优化多媒体类调度服务（MMCSS），提升游戏与低延迟场景响应。",
         "MMCSS 优化失败: ",
         false},
        {"optimize_keyboard_latency",
         optimize_keyboard_latency,
         {{"HKCU\\Control Panel\\Keyboard", "KeyboardDelay", std::string("0"), {}},
          {"HKCU\\Control Panel\\Keyboard", "KeyboardSpeed", std::string("31"), {}}},
         "已优化键盘重复延迟与速度。",
         "键盘优化失败: ",
         true},
        {"disable_background_apps",
         disable_background_apps,
         {{"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\BackgroundAccessApplications",
           "GlobalUserDisabled",
           std::int64_t{1},
           {}},
          {"HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Search",
           "BackgroundAppGlobalToggle",
           std::int64_t{0},
           {}}},
         "已禁用后台应用全局访问（Moderate）。",
         "禁用后台应用失败: ",
         true},
        {"disable_accessibility_hotkeys",
         disable_accessibility_hotkeys,
         {{"HKCU\\Control Panel\\Accessibility\\StickyKeys", "Flags", std::string("26"), {}},
          {"HKCU\\Control Panel\\Accessibility\\Keyboard Response", "Flags", std::string("2"), {}},
          {"HKCU\\Control Panel\\Accessibility\\ToggleKeys", "Flags", std::string("34"), {}}},
         "已禁用辅助功能键盘快捷键（StickyKeys 等，Moderate）。",
         "辅助功能快捷键设置失败: ",
         true},
        {"restore_system_latency_defaults",
         restore_system_latency_defaults,
         {{"HKCU\\Control Panel\\Keyboard", "KeyboardDelay", std::string("1"), {}},
          {"HKCU\\Control Panel\\Keyboard", "KeyboardSpeed", std::string("31"), {}},
          {"HKCU\\Control Panel\\Desktop", "MenuShowDelay", std::string("400"), {}},
          {"HKCU\\Control Panel\\Mouse", "MouseHoverTime", std::string("400"), {}},
          {kSystemProfileKey, "SystemResponsiveness", std::int64_t{20}, {}},
          {kSystemProfileKey, "NetworkThrottlingIndex", std::int64_t{10}, {}},
          {kSystemProfileKey, "NoLazyMode", std::int64_t{0}, {}},
          {kSystemProfileKey, "AlwaysOn", std::int64_t{0}, {}}},
         "已恢复系统延迟相关默认设置。",
         "恢复系统延迟默认设置失败: ",
         false},
    };
    return cases;
}

// `optimize_system_latency` sets two delays itself and then runs the multimedia and keyboard
// tweaks, whose messages it joins with "；". The delays have no message of their own, so only the
// registry check below shows that they were written.
TEST(CoreTweaks, system_latency_pass_shortens_delays_then_joins_the_two_tweaks_messages) {
    auto machine = make_sandbox();
    EXPECT_EQ(optimize_system_latency(*machine),
              (ActionResult{true,
                            "已优化多媒体类调度服务（MMCSS），提升游戏与低延迟场景响应。；"
                            "已优化键盘重复延迟与速度。"}));
    // The first two entries are the pass's own writes; the other two sample one value from each of
    // the tweaks it runs.
    expect_written(*machine,
                   {{"HKCU\\Control Panel\\Desktop", "MenuShowDelay", std::string("0"), {}},
                    {"HKCU\\Control Panel\\Mouse", "MouseHoverTime", std::string("10"), {}},
                    {kSystemProfileKey, "SystemResponsiveness", std::int64_t{10}, {}},
                    {"HKCU\\Control Panel\\Keyboard", "KeyboardDelay", std::string("0"), {}}});

    // The second argument takes administrator rights away. The machine-wide multimedia values are
    // then refused, yet the keyboard tweak still runs and reports success: one failed part makes
    // the joined result false without stopping the later part or hiding its message.
    auto standard = make_sandbox("{}", true);
    EXPECT_EQ(optimize_system_latency(*standard),
              (ActionResult{false,
                            "MMCSS 优化失败: 权限不足，请以管理员身份运行后重试。；"
                            "已优化键盘重复延迟与速度。"}));
}

TEST(CoreTweaks, each_registry_tweak_writes_its_values_in_order_and_says_so) {
    for (const RegistryTweakCase& c : registry_tweaks()) {
        // A fresh machine for each row keeps the writes of one tweak out of the next row's list.
        auto machine = make_sandbox();
        EXPECT_EQ(c.tweak(*machine), (ActionResult{true, c.success})) << c.name;
        expect_written(*machine, c.writes);
        std::vector<std::string> expected;
        // Registry paths ignore case, and the table itself spells both `HKCU\Software` and
        // `HKCU\SOFTWARE`, so both sides are lowered before they are compared as "path|name".
        for (const RegEntry& entry : c.writes)
            expected.push_back(text::lower_ascii(entry.path + "|" + entry.name));
        std::vector<std::string> written;
        for (const std::string& set : testing::values_set(*machine))
            written.push_back(text::lower_ascii(set));
        // `expect_written` looks at the values; comparing the full lists also catches an extra,
        // missing, repeated or reordered write.
        EXPECT_EQ(written, expected) << c.name;
        // Running again writes the same values and succeeds again.
        EXPECT_TRUE(c.tweak(*machine).ok) << c.name;
    }
}

// HKCU belongs to the user who runs the process, so rows confined to it must succeed without
// administrator rights, while a row with a machine-wide value must fail with the permission
// message.
TEST(CoreTweaks, a_standard_user_gets_the_current_user_tweaks_and_no_machine_value) {
    for (const RegistryTweakCase& c : registry_tweaks()) {
        auto machine = make_sandbox("{}", true);
        const ActionResult result = c.tweak(*machine);
        if (c.current_user_only) {
            EXPECT_TRUE(result.ok) << c.name;
        } else {
            // The whole result is compared, so the tweak's own prefix must come before the shared
            // refusal text. The loop below also passes when nothing was written, which is the case
            // for a tweak that starts with a machine-wide value.
            EXPECT_EQ(result, (ActionResult{false, std::string(c.failure_prefix) +
                                                       "权限不足，请以管理员身份运行后重试。"}))
                << c.name;
            // Current-user values before the first machine value stay written.
            for (const std::string& set : testing::values_set(*machine))
                EXPECT_TRUE(set.starts_with("HKCU\\")) << c.name << ": " << set;
        }
    }
}

TEST(CoreTweaks, flush_dns_reports_the_tool_and_its_refusal) {
    auto machine = make_sandbox();
    EXPECT_EQ(flush_dns(*machine), (ActionResult{true, "DNS 缓存已刷新。"}));
    // Comparing the complete list shows that the flush is this one command and nothing else.
    EXPECT_EQ(testing::commands_run(*machine), std::vector<std::string>{"ipconfig /flushdns"});

    // The simulated tool explains its failure on stdout and sets no stderr, so the message must
    // take its detail from stdout when the exit code is 1.
    auto broken = make_sandbox(R"({"commands": {"ipconfig /flushdns": {"exit": 1,
        "stdout": "无法刷新 DNS 解析缓存: 执行期间，函数出了问题。"}}})");
    EXPECT_EQ(
        flush_dns(*broken),
        (ActionResult{false, "DNS 刷新失败: 无法刷新 DNS 解析缓存: 执行期间，函数出了问题。"}));
}

TEST(CoreTweaks, startup_items_count_values_of_the_three_run_keys_only) {
    EXPECT_EQ(count_startup_items(*make_sandbox()), 0);
    EXPECT_EQ(
        startup_hint(*make_sandbox()),
        "检测到 0 个开机启动项。请在「任务管理器 → 启动应用」中禁用非必要项，可加快开机速度。");
    // Two values in the user's Run key, one in the machine's and one in the WOW6432Node key give 2
    // + 1 + 1 = 4. The REG_DWORD entry counts although it is no command line, because the value
    // type is not considered; the RunOnce entry is left out.
    auto machine = make_sandbox(R"({"registry": {
        "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run": {
            "Steam": {"type": "REG_SZ", "data": "steam.exe"},
            "Discord": {"type": "REG_EXPAND_SZ", "data": "%LOCALAPPDATA%\\Discord\\Update.exe"}},
        "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run": {
            "SecurityHealth": {"type": "REG_EXPAND_SZ", "data": "SecurityHealthSystray.exe"}},
        "HKLM\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run": {
            "Razer": {"type": "REG_DWORD", "data": 1}},
        "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce": {
            "Once": {"type": "REG_SZ", "data": "x.exe"}}}})");
    EXPECT_EQ(count_startup_items(*machine), 4);
    EXPECT_EQ(visual_effects_hint(),
              "建议在「系统属性 → 高级 → "
              "性能设置」中选择「调整为最佳性能」，或保留「平滑屏幕字体边缘」以兼顾观感。");
}

TEST(CoreTweaks, svchost_split_threshold_is_the_memory_in_kb_with_grouped_digits) {
    struct Case {
        std::uint64_t total;
        ActionResult result;
        // Empty when the tweak must leave the threshold unset.
        std::optional<std::uint32_t> stored;
    };
    // Bytes are divided by 1024: 17091166208 becomes 16690592. The last two rows are the edges:
    // 1023 bytes come to 0 KB, which is treated as unreadable memory, and 4 TiB comes to
    // 4294967296 KB, one more than a DWORD can hold.
    const Case cases[] = {
        {16ull << 30, {true, "已启用服务主机拆分，阈值 16,777,216 KB（Moderate）。"}, 16777216u},
        {17091166208ull, {true, "已启用服务主机拆分，阈值 16,690,592 KB（Moderate）。"}, 16690592u},
        {1023, {false, "无法读取有效内存大小，已跳过服务主机拆分。"}, std::nullopt},
        {4ull << 40,
         {false, "服务主机拆分失败: 注册表数值超出范围，请检查 DWORD 值。"},
         std::nullopt},
    };
    for (const Case& c : cases) {
        // The memory size reaches the tweak through the simulated machine's metrics, so the result
        // doesn't depend on the PC running the test.
        const nlohmann::ordered_json profile = {{"metrics", {{"memory_total", c.total}}}};
        auto machine = make_sandbox(profile.dump().c_str());
        EXPECT_EQ(optimize_svchost_split(*machine), c.result) << c.total;
        // Reading the value back separates a refused write from one that was stored and then
        // reported as a failure.
        auto value = read_registry_value(*machine, "HKLM\\SYSTEM\\CurrentControlSet\\Control",
                                         "SvcHostSplitThresholdInKB");
        if (c.stored) {
            // `ASSERT_TRUE` ends the test here if the value is absent, since the next line
            // dereferences it.
            ASSERT_TRUE(value) << c.total;
            EXPECT_EQ(*value, platform::RegValue::dword(*c.stored));
        } else {
            EXPECT_FALSE(value) << c.total;
        }
    }
}

}  // namespace
}  // namespace pellucor
