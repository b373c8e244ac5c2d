// The scheduler's foreground boost, `Win32PrioritySeparation`: the catalogue of named values
// (presets), writing one, reading the current one back and naming any value for the user.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/action_result.h"
#include "platform/platform.h"

namespace pellucor {

inline constexpr std::string_view PRIORITY_REG_PATH =
    "HKLM\\SYSTEM\\CurrentControlSet\\Control\\PriorityControl";
inline constexpr std::string_view PRIORITY_REG_PATH_ZH =
    "本地计算机\\SYSTEM\\CurrentControlSet\\Control\\PriorityControl";
inline constexpr std::string_view PRIORITY_VALUE_NAME = "Win32PrioritySeparation";
inline constexpr std::string_view PRIORITY_VALUE_NAME_ZH =
    "Win32 优先级分离（Win32PrioritySeparation）";

struct Win32PriorityPreset {
    std::string_view key;
    std::string_view label;
    std::uint32_t value;
    std::string_view risk;
    std::string_view note;
    std::string_view reg_file;
};

// In the order of the latency page's list; every lookup takes the first match.
extern const std::array<Win32PriorityPreset, 16> WIN32_PRIORITY_PRESETS;

inline constexpr std::string_view DEFAULT_PRESET_KEY = "hex_26_biusito";
inline constexpr std::string_view DEFAULT_RESTORE_PRESET_KEY = "hex_2";
inline constexpr std::uint32_t WINDOWS_DEFAULT_PRIORITY_VALUE = 2;

// The preset whose key is exactly `key`.
std::optional<Win32PriorityPreset> preset_by_key(std::string_view key);

// The label of the first preset with the value's low 32 bits, else "自定义值 0x{X}".
std::string preset_label_for_value(std::int64_t value);

// "{label}，十六进制 0x{X}（十进制 {n}）", or "{label}（十进制 {n}）" for a custom value.
std::string format_priority_value(std::int64_t value);

// The stored value's low 32 bits; none when it cannot be read or is not an integer.
std::optional<std::uint32_t> read_current_win32_priority(platform::Platform& platform);

// Writes the value's low 32 bits as the DWORD; four lines naming key, value and effect.
ActionResult apply_win32_priority_separation(platform::Platform& platform, std::int64_t value);

// Writes the recommended preset (0x26).
ActionResult optimize_foreground_cpu_priority(platform::Platform& platform);

// Writes the Windows default (0x02) and adds a note on when it takes full effect.
ActionResult restore_win32_priority_default(platform::Platform& platform);

}  // namespace pellucor
