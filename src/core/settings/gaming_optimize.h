// The game settings catalogue shown on the 游戏优化 page: six registry-backed switches, read
// from the registry every time they are shown and written by the shared toggle rules.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/settings/registry_toggle.h"

namespace pellucor::gaming {

struct GamingSettingDef {
    std::string id;
    std::string label;
    std::string section;
    std::string description;
    Recommendation recommendation;
    std::string control_type = "toggle";
    std::vector<RegistryToggle> toggles;  // in writing order
    CustomGet custom_get = nullptr;
    CustomApply custom_apply = nullptr;
};

// The catalogue in display order within each section.
const std::vector<GamingSettingDef>& GAMING_SETTINGS();
const std::map<std::string, const GamingSettingDef*>& SETTINGS_BY_ID();
const std::vector<std::string>& SECTION_ORDER();

// Mouse acceleration, stored as three REG_SZ values under HKCU\Control Panel\Mouse.
SettingState get_mouse_acceleration(platform::Platform& platform);
ActionResult apply_mouse_acceleration(platform::Platform& platform, bool enabled);

// Unknown for an id outside the catalogue.
SettingState get_setting_state(platform::Platform& platform, const std::string& id);
// Every toggle is written, optional ones included, and every failure is reported.
ActionResult apply_setting(platform::Platform& platform, const std::string& id, bool enabled);
bool default_checked(platform::Platform& platform, const std::string& id);

}  // namespace pellucor::gaming
