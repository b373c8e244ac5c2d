// The Win32PrioritySeparation presets: the catalogue, naming values, and writing, reading and
// restoring the value on a simulated PC.
#include "core/tweaks/win32_priority.h"

#include <gtest/gtest.h>

#include <set>

#include "core/tweaks/registry_query.h"
#include "support/sandbox_fixture.h"

namespace pellucor {
namespace {

using testing::make_sandbox;

std::optional<platform::RegValue> stored_priority(platform::Platform& machine) {
    auto value = read_registry_value(machine, std::string(PRIORITY_REG_PATH),
                                     std::string(PRIORITY_VALUE_NAME));
    if (!value)
        return std::nullopt;
    return *value;
}

TEST(Win32PriorityPresets, catalogue_has_sixteen_unique_rows_in_page_order) {
    ASSERT_EQ(WIN32_PRIORITY_PRESETS.size(), 16u);
    const std::uint32_t values[] = {
        0x2,    0x14,     0x16,       0x1A,       0x26,       0x28,       0x2A,       0x10D,
        0x7777, 0x666666, 0x0FFF3891, 0x0FFF9887, 0xFFF55555, 0xFFFF9887, 0xFFFF3F91, 0xFFFFF311};
    std::set<std::string_view> keys;
    std::set<std::uint32_t> distinct;
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(WIN32_PRIORITY_PRESETS[i].value, values[i]) << i;
        keys.insert(WIN32_PRIORITY_PRESETS[i].key);
        distinct.insert(WIN32_PRIORITY_PRESETS[i].value);
        const std::string_view risk = WIN32_PRIORITY_PRESETS[i].risk;
        EXPECT_EQ(risk, i < 7 ? "低风险" : i < 10 ? "中等风险" : "实验性") << i;
    }
    EXPECT_EQ(keys.size(), 16u);
    EXPECT_EQ(distinct.size(), 16u);
    EXPECT_EQ(preset_by_key(DEFAULT_PRESET_KEY)->value, 0x26u);
    EXPECT_EQ(preset_by_key(DEFAULT_RESTORE_PRESET_KEY)->value, 0x2u);
    EXPECT_EQ(preset_by_key("hex_7777ffff9887")->value, 0xFFFF9887u);
    EXPECT_FALSE(preset_by_key("HEX_2"));
    EXPECT_FALSE(preset_by_key("hex_3"));
}

TEST(Win32PriorityPresets, values_are_masked_to_32_bits_and_named) {
    const std::pair<std::int64_t, const char*> labels[] = {
        {38, "前台程序优先（推荐）"},         {0x1234, "自定义值 0x1234"},
        {-1, "自定义值 0xFFFFFFFF"},          {0, "自定义值 0x0"},
        {0x1FFFF9887, "实验室调度 · 方案 D"},
    };
    for (const auto& [value, label] : labels)
        EXPECT_EQ(preset_label_for_value(value), label) << value;

    EXPECT_EQ(format_priority_value(38), "前台程序优先（推荐），十六进制 0x26（十进制 38）");
    EXPECT_EQ(format_priority_value(0x1234), "自定义值 0x1234（十进制 4660）");
    EXPECT_EQ(format_priority_value(-1), "自定义值 0xFFFFFFFF（十进制 4294967295）");
    EXPECT_EQ(format_priority_value(0xFFF55555),
              "实验室调度 · 方案 C，十六进制 0xFFF55555（十进制 4294268245）");
}

TEST(Win32PriorityApply, writes_the_unsigned_dword_and_reads_it_back) {
    auto machine = make_sandbox();
    const std::pair<std::int64_t, std::uint32_t> cases[] = {
        {-1, 4294967295u}, {0xFFF55555, 4294268245u}, {0x1FFFF9887, 0xFFFF9887u}, {38, 38u}};
    for (const auto& [given, stored] : cases) {
        const ActionResult result = apply_win32_priority_separation(*machine, given);
        ASSERT_TRUE(result.ok) << result.message;
        EXPECT_EQ(stored_priority(*machine), platform::RegValue::dword(stored)) << given;
        EXPECT_EQ(read_current_win32_priority(*machine), stored);
    }
    EXPECT_EQ(apply_win32_priority_separation(*machine, 0x26).message,
              "已写入注册表「本地计算机\\SYSTEM\\CurrentControlSet\\Control\\PriorityControl」\n"
              "项名：Win32 优先级分离（Win32PrioritySeparation）\n"
              "数值：前台程序优先（推荐），十六进制 0x26（十进制 38）\n"
              "注销或重启后调度策略将完全生效。");
    EXPECT_EQ(optimize_foreground_cpu_priority(*machine),
              apply_win32_priority_separation(*machine, 0x26));
}

TEST(Win32PriorityApply, restore_writes_the_default_and_adds_its_note_only_on_success) {
    auto machine = make_sandbox();
    const ActionResult restored = restore_win32_priority_default(*machine);
    ASSERT_TRUE(restored.ok);
    EXPECT_EQ(restored.message, apply_win32_priority_separation(*machine, 2).message +
                                    "\n\n已恢复为系统默认调度策略（0x02）。若此前使用过实验性方案，"
                                    "建议注销或重启后再观察效果。");
    EXPECT_EQ(read_current_win32_priority(*machine), 2u);

    auto standard = make_sandbox("{}", true);
    const ActionResult denied{false, "Win32 优先级写入失败：权限不足，请以管理员身份运行后重试。"};
    EXPECT_EQ(restore_win32_priority_default(*standard), denied);
    EXPECT_EQ(apply_win32_priority_separation(*standard, 0x26), denied);
    EXPECT_FALSE(stored_priority(*standard));
}

TEST(Win32PriorityRead, gives_nothing_for_a_missing_or_text_value_and_masks_a_qword) {
    EXPECT_FALSE(read_current_win32_priority(*make_sandbox()));
    auto text =
        make_sandbox(R"({"registry": {"HKLM\\SYSTEM\\CurrentControlSet\\Control\\PriorityControl":
        {"Win32PrioritySeparation": {"type": "REG_SZ", "data": "38"}}}})");
    EXPECT_FALSE(read_current_win32_priority(*text));
    auto qword =
        make_sandbox(R"({"registry": {"HKLM\\SYSTEM\\CurrentControlSet\\Control\\PriorityControl":
        {"Win32PrioritySeparation": {"type": "REG_QWORD", "data": 4294967334}}}})");
    EXPECT_EQ(read_current_win32_priority(*qword), 38u);
}

}  // namespace
}  // namespace pellucor
