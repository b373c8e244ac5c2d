// How an on/off setting lives in the registry: a list of DWORD toggles, the rules that read
// them into one state and write them, and the recommendation words both settings catalogues
// (games and preferences) share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/action_result.h"
#include "platform/platform.h"

namespace pellucor {

// "on", "off" or "depends".
using Recommendation = std::string_view;

// A setting's state: on, off, or unknown (no value).
using SettingState = std::optional<bool>;

// One DWORD value taking part in a setting. The first of `on_values` / `off_values` is what
// turning the setting on / off writes; `default_value` stands in for an absent value. An
// optional toggle is written with the others but never counts when the state is read.
struct RegistryToggle {
    std::string path;
    std::string name;
    std::vector<std::int64_t> on_values;
    std::vector<std::int64_t> off_values;
    std::int64_t default_value = 0;
    bool is_optional = false;
};

// Custom read and write operations a setting may have instead of toggles.
using CustomGet = SettingState (*)(platform::Platform&);
using CustomApply = ActionResult (*)(platform::Platform&, bool enabled);

// A REG_DWORD, or a REG_SZ made only of decimal digits; anything else (other kinds, signs,
// spaces, absent key or value, refused access) gives `fallback`.
std::optional<std::int64_t> _read_dword(platform::Platform& platform, const std::string& path,
                                        const std::string& name,
                                        std::optional<std::int64_t> fallback = std::nullopt);

// On when the value is among the on values, off when among the off values, unknown otherwise.
SettingState _read_toggle_state(platform::Platform& platform, const RegistryToggle& toggle);

// Writes the first on or off value as REG_DWORD.
ActionResult _apply_toggle(platform::Platform& platform, const RegistryToggle& toggle,
                           bool enabled);

// The state of the non-optional toggles: unknown when none of them is known, otherwise on only
// when every known one is on.
SettingState read_toggles(platform::Platform& platform, const std::vector<RegistryToggle>& toggles);

// Writes every toggle in order; a failure does not stop the rest. Failures are reported as
// "{value name}: {reason}" lines; those of optional toggles only when `report_optional`.
ActionResult write_toggles(platform::Platform& platform, const std::vector<RegistryToggle>& toggles,
                           bool enabled, bool report_optional);

// "推荐开启", "推荐关闭", "视情况"; empty for any other word.
std::string recommendation_label(Recommendation recommendation);

// The check state a page shows before or instead of a known state: "on" checked, "off"
// unchecked, "depends" checked only when the state is on.
bool default_checked_for(Recommendation recommendation, SettingState state);

}  // namespace pellucor
