#include "core/bridge/prefs_operations.h"

#include "core/bridge/call_args.h"
#include "core/settings/gaming_optimize.h"

namespace pellucor {

using json = nlohmann::ordered_json;

namespace {

json state_json(SettingState state) {
    return state ? json(*state) : json(nullptr);
}

// The head every listed setting starts with, in the list's key order.
template <class Def>
json item_head(const Def& setting) {
    return {{"id", setting.id},
            {"label", setting.label},
            {"section", setting.section},
            {"description", setting.description},
            {"recommendation", std::string(setting.recommendation)},
            {"control_type", setting.control_type}};
}

bool truthy(const json& value) {
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number())
        return value.get<double>() != 0.0;
    return false;
}

json action(const ActionResult& result) {
    return {{"ok", result.ok}, {"message", result.message}};
}

const json& arg(const FeatureCall& c, const char* name) {
    static const json none;
    const auto it = c.args.find(name);
    return it == c.args.end() ? none : *it;
}

}  // namespace

json prefs_list(const preferences::Preferences& prefs) {
    json items = json::array();
    for (const preferences::PreferenceSettingDef& setting : prefs.PREFERENCES_SETTINGS()) {
        json item = item_head(setting);
        if (setting.control_type == "dropdown") {
            json options = json::array();
            for (const preferences::DropdownOption& option : setting.dropdown_options)
                options.push_back({{"label", option.label}, {"value", option.value}});
            item["options"] = options;
            item["current_index"] = prefs.get_dropdown_index(setting.id);
        } else {
            item["current"] = state_json(prefs.get_setting_state(setting.id));
        }
        item["recommendation_label"] = recommendation_label(setting.recommendation);
        items.push_back(item);
    }
    return {{"ok", true}, {"items", items}};
}

json game_list(platform::Platform& platform) {
    json items = json::array();
    for (const gaming::GamingSettingDef& setting : gaming::GAMING_SETTINGS()) {
        json item = item_head(setting);
        item["current"] = state_json(gaming::get_setting_state(platform, setting.id));
        item["recommendation_label"] = recommendation_label(setting.recommendation);
        items.push_back(item);
    }
    return {{"ok", true}, {"items", items}};
}

json prefs_apply(const preferences::Preferences& prefs, const std::string& id, const json& enabled,
                 const json& index) {
    const preferences::PreferenceSettingDef* setting = prefs.find(id);
    if (!setting)
        return refusal("未知设置");
    if (setting->control_type == "dropdown") {
        if (!index.is_number())
            return refusal("需要 index");
        return action(prefs.apply_dropdown(id, index.get<int>()));
    }
    return action(prefs.apply_setting(id, truthy(enabled)));
}

json game_apply(platform::Platform& platform, const std::string& id, bool enabled) {
    if (!gaming::SETTINGS_BY_ID().contains(id))
        return refusal("未知设置");
    return action(gaming::apply_setting(platform, id, enabled));
}

json api_prefs_list(FeatureCall& c) {
    c.hook();
    // Listing never restarts anything; the restarter only completes the catalogue.
    ExplorerRestarter restarter(c.platform);
    return prefs_list(preferences::Preferences(c.platform, restarter));
}

json api_prefs_apply(FeatureCall& c) {
    const json& confirm = arg(c, "confirm");
    if (!confirm.is_boolean() || !confirm.get<bool>())
        return refusal("需要 confirm=true");
    c.hook();
    const json& id = arg(c, "setting_id");
    // The bridge answers one call at a time: its own restarter restarts Explorer at most once.
    ExplorerRestarter restarter(c.platform);
    return prefs_apply(preferences::Preferences(c.platform, restarter),
                       id.is_string() ? id.get<std::string>() : id.dump(), arg(c, "enabled"),
                       arg(c, "index"));
}

}  // namespace pellucor
