#include "core/tweaks/win32_priority.h"

#include <algorithm>
#include <cstdio>

#include "core/tweaks/optimize.h"
#include "core/tweaks/registry_query.h"

namespace pellucor {

const std::array<Win32PriorityPreset, 16> WIN32_PRIORITY_PRESETS{{
    {"hex_2", "系统默认调度", 0x2, "低风险",
     "注册表值 0x02。接近 Windows 默认 CPU 调度，前台提升最保守。", "2 hex.reg"},
    {"hex_14", "游戏低延迟 · 轻度", 0x14, "低风险",
     "注册表值 0x14。轻微提高前台程序响应，适合日常轻度游戏。", "14 hex.reg"},
    {"hex_16", "游戏低延迟 · 中度", 0x16, "低风险", "注册表值 0x16。比轻度方案更强调前台响应。",
     "16 hex.reg"},
    {"hex_1a", "游戏低延迟 · 标准", 0x1A, "低风险",
     "注册表值 0x1A。社区常用标准低延迟方案，适合多数游戏场景。", "1a hex.reg"},
    {"hex_26_biusito", "前台程序优先（推荐）", 0x26, "低风险",
     "注册表值 0x26。Biusito OS 推荐方案，兼顾前台响应与系统稳定。", "26 hex (Biusito OS).reg"},
    {"hex_28", "前台加速 · 均衡", 0x28, "低风险", "注册表值 0x28。在前台加速与后台稳定之间取均衡。",
     "28 hex.reg"},
    {"hex_2a", "前台加速 · 强力", 0x2A, "低风险",
     "注册表值 0x2A。进一步把 CPU 时间片让给前台程序，适合追求响应速度的场景。", "2a hex.reg"},
    {"hex_10d", "前台时间片最大化", 0x10D, "中等风险",
     "注册表值 0x10D。强化前台量化参数，请观察系统稳定性。", "10d hex.reg"},
    {"hex_7777", "竞技模式 · 高优先级", 0x7777, "中等风险",
     "注册表值 0x7777。调度偏激进，不稳定请改回「前台程序优先」。", "7777 hex.reg"},
    {"hex_666666", "竞技模式 · 极限优先级", 0x666666, "中等风险",
     "注册表值 0x666666。比高优先级更激进，建议测试后再日常使用。", "666666 hex.reg"},
    {"hex_fff3891", "实验室调度 · 方案 A", 0x0FFF3891, "实验性",
     "注册表值 0x0FFF3891。高位掩码组合，仅建议在测试环境使用。", "fff3891 hex.reg"},
    {"hex_fff9887", "实验室调度 · 方案 B", 0x0FFF9887, "实验性",
     "注册表值 0x0FFF9887。高位掩码组合，仅建议在测试环境使用。", "fff9887 hex.reg"},
    {"hex_fff55555", "实验室调度 · 方案 C", 0xFFF55555, "实验性",
     "注册表值 0xFFF55555。高位掩码组合，仅建议在测试环境使用。", "fff55555 hex.reg"},
    {"hex_7777ffff9887", "实验室调度 · 方案 D", 0xFFFF9887, "实验性",
     "注册表值 0xFFFF9887。高位掩码组合，仅建议在测试环境使用。", "ffff9887 hex.reg"},
    {"hex_ffff3f91", "实验室调度 · 方案 E", 0xFFFF3F91, "实验性",
     "注册表值 0xFFFF3F91。高位掩码组合，仅建议在测试环境使用。", "ffff3f91 hex.reg"},
    {"hex_fffff311", "实验室调度 · 方案 F", 0xFFFFF311, "实验性",
     "注册表值 0xFFFFF311。原 reg 写 ControlSet001，程序统一写 CurrentControlSet。",
     "fffff311 hex.reg"},
}};

namespace {

std::uint32_t low_32_bits(std::int64_t value) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) & 0xFFFFFFFFull);
}

std::string upper_hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

std::uint32_t preset_value_or(std::string_view key, std::uint32_t fallback) {
    const auto preset = preset_by_key(key);
    return preset ? preset->value : fallback;
}

}  // namespace

std::optional<Win32PriorityPreset> preset_by_key(std::string_view key) {
    const auto it = std::find_if(WIN32_PRIORITY_PRESETS.begin(), WIN32_PRIORITY_PRESETS.end(),
                                 [&](const Win32PriorityPreset& p) { return p.key == key; });
    if (it == WIN32_PRIORITY_PRESETS.end())
        return std::nullopt;
    return *it;
}

std::string preset_label_for_value(std::int64_t value) {
    const std::uint32_t dword = low_32_bits(value);
    for (const Win32PriorityPreset& preset : WIN32_PRIORITY_PRESETS) {
        if (preset.value == dword)
            return std::string(preset.label);
    }
    return "自定义值 0x" + upper_hex(dword);
}

std::string format_priority_value(std::int64_t value) {
    const std::uint32_t dword = low_32_bits(value);
    const std::string label = preset_label_for_value(dword);
    const std::string decimal = "（十进制 " + std::to_string(dword) + "）";
    if (label.starts_with("自定义"))
        return label + decimal;
    return label + "，十六进制 0x" + upper_hex(dword) + decimal;
}

std::optional<std::uint32_t> read_current_win32_priority(platform::Platform& platform) {
    auto value = read_registry_value(platform, std::string(PRIORITY_REG_PATH),
                                     std::string(PRIORITY_VALUE_NAME));
    if (!value)
        return std::nullopt;
    if (value->type != platform::RegType::dword && value->type != platform::RegType::qword)
        return std::nullopt;
    return static_cast<std::uint32_t>(value->number & 0xFFFFFFFFull);
}

ActionResult apply_win32_priority_separation(platform::Platform& platform, std::int64_t value) {
    const std::uint32_t dword = low_32_bits(value);
    const ActionResult written = _write_registry(platform, {{std::string(PRIORITY_REG_PATH),
                                                             std::string(PRIORITY_VALUE_NAME),
                                                             std::int64_t{dword},
                                                             {}}});
    if (!written.ok)
        return {false, "Win32 优先级写入失败：" + written.message};
    return {true, "已写入注册表「" + std::string(PRIORITY_REG_PATH_ZH) + "」\n项名：" +
                      std::string(PRIORITY_VALUE_NAME_ZH) + "\n数值：" +
                      format_priority_value(dword) + "\n注销或重启后调度策略将完全生效。"};
}

ActionResult optimize_foreground_cpu_priority(platform::Platform& platform) {
    return apply_win32_priority_separation(platform, preset_value_or(DEFAULT_PRESET_KEY, 38));
}

ActionResult restore_win32_priority_default(platform::Platform& platform) {
    ActionResult result = apply_win32_priority_separation(
        platform, preset_value_or(DEFAULT_RESTORE_PRESET_KEY, WINDOWS_DEFAULT_PRIORITY_VALUE));
    if (result.ok) {
        result.message +=
            "\n\n已恢复为系统默认调度策略（0x02）。若此前使用过实验性方案，建议注销或重启后再观察效"
            "果。";
    }
    return result;
}

}  // namespace pellucor
