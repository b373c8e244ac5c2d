// The preferences catalogue shown on the 设置 page: twenty-one taskbar, appearance and File
// Explorer preferences. Most are on/off settings made of registry toggles; two are dropdowns
// writing one DWORD; the classic context menu is the presence of a registry key. Settings the
// shell only picks up when it starts again ask the program's Explorer restarter after a
// successful change.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings/registry_toggle.h"
#include "core/tweaks/shell_refresh.h"

namespace pellucor::preferences {

struct DropdownOption {
    std::string label;
    std::int64_t value;
};

struct PreferenceSettingDef {
    std::string id;
    std::string label;
    std::string section;
    std::string description;
    Recommendation recommendation;
    std::string control_type = "toggle";  // "toggle" or "dropdown"
    std::vector<RegistryToggle> toggles{};
    std::string dropdown_path{};
    std::string dropdown_name{};
    std::vector<DropdownOption> dropdown_options{};
    CustomGet custom_get = nullptr;
    CustomApply custom_apply = nullptr;
    // The shell shows a change only after Explorer starts again.
    bool explorer_refresh = false;
};

const std::vector<std::string>& SECTION_ORDER();

// Windows 11 when the build (the last dot-separated part of "10.0.22631") is at least 22000,
// or when it cannot be parsed.
bool _is_win11(std::string_view os_version);
std::vector<DropdownOption> _search_box_options(bool win11);

// The catalogue in display order; the search-box options depend on the Windows version.
std::vector<PreferenceSettingDef> build_preferences_settings(bool win11);

// The classic context menu: on while its in-process key exists.
SettingState _get_classic_menu(platform::Platform& platform);
ActionResult _apply_classic_menu(platform::Platform& platform, bool enabled);

// The catalogue as this machine shows it: the Windows version is read once, at construction,
// and fixes the search-box options for the object's life. Immutable after construction, so the
// page's worker may apply while the page reads.
class Preferences {
public:
    Preferences(platform::Platform& platform, ExplorerRestarter& restarter);

    bool is_win11() const { return win11_; }
    const std::vector<PreferenceSettingDef>& PREFERENCES_SETTINGS() const { return settings_; }
    const std::map<std::string, const PreferenceSettingDef*>& SETTINGS_BY_ID() const {
        return by_id_;
    }
    const PreferenceSettingDef* find(const std::string& id) const;

    // Dropdowns and unknown ids are always unknown.
    SettingState get_setting_state(const std::string& id) const;
    // Failures of optional toggles are ignored; a failure never restarts Explorer.
    ActionResult apply_setting(const std::string& id, bool enabled) const;
    // The first option holding the stored value; 0 when nothing matches or nothing is stored.
    int get_dropdown_index(const std::string& id) const;
    // Writes nothing (and restarts nothing) when the option is already stored.
    ActionResult apply_dropdown(const std::string& id, int index) const;
    bool default_checked(const std::string& id) const;

private:
    platform::Platform& platform_;
    ExplorerRestarter& restarter_;
    bool win11_;
    std::vector<PreferenceSettingDef> settings_;
    std::map<std::string, const PreferenceSettingDef*> by_id_;
};

}  // namespace pellucor::preferences
