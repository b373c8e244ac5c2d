#include "core/settings/registry_toggle.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "core/tweaks/optimize.h"
#include "core/tweaks/registry_query.h"

namespace pellucor {

namespace {

bool contains(const std::vector<std::int64_t>& values, std::int64_t value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

std::optional<std::int64_t> decimal_digits(const std::string& text) {
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;  // too long to be a number
    return number;
}

}  // namespace

std::optional<std::int64_t> _read_dword(platform::Platform& platform, const std::string& path,
                                        const std::string& name,
                                        std::optional<std::int64_t> fallback) {
    try {
        const auto value = read_registry_value(platform, path, name);
        if (!value)
            return fallback;
        switch (value->type) {
            case platform::RegType::dword:
                return static_cast<std::int64_t>(value->number);
            case platform::RegType::sz:
            case platform::RegType::expand_sz:
                if (const auto number = decimal_digits(value->text))
                    return number;
                return fallback;
            default:
                return fallback;
        }
    } catch (const std::invalid_argument&) {
        return fallback;
    }
}

SettingState _read_toggle_state(platform::Platform& platform, const RegistryToggle& toggle) {
    const std::int64_t value =
        _read_dword(platform, toggle.path, toggle.name, toggle.default_value).value();
    if (contains(toggle.on_values, value))
        return true;
    if (contains(toggle.off_values, value))
        return false;
    return std::nullopt;
}

ActionResult _apply_toggle(platform::Platform& platform, const RegistryToggle& toggle,
                           bool enabled) {
    const std::int64_t value = enabled ? toggle.on_values.front() : toggle.off_values.front();
    return _write_registry(platform, {{toggle.path, toggle.name, value, RegKind::dword}});
}

SettingState read_toggles(platform::Platform& platform,
                          const std::vector<RegistryToggle>& toggles) {
    SettingState combined;
    for (const RegistryToggle& toggle : toggles) {
        if (toggle.is_optional)
            continue;
        const SettingState state = _read_toggle_state(platform, toggle);
        if (state)
            combined = combined.value_or(true) && *state;
    }
    return combined;
}

ActionResult write_toggles(platform::Platform& platform, const std::vector<RegistryToggle>& toggles,
                           bool enabled, bool report_optional) {
    std::string lines;
    for (const RegistryToggle& toggle : toggles) {
        const ActionResult written = _apply_toggle(platform, toggle, enabled);
        if (written.ok || (toggle.is_optional && !report_optional))
            continue;
        if (!lines.empty())
            lines += '\n';
        lines += toggle.name + ": " + written.message;
    }
    return {lines.empty(), lines};
}

std::string recommendation_label(Recommendation recommendation) {
    if (recommendation == "on")
        return "推荐开启";
    if (recommendation == "off")
        return "推荐关闭";
    if (recommendation == "depends")
        return "视情况";
    return {};
}

bool default_checked_for(Recommendation recommendation, SettingState state) {
    if (recommendation == "on")
        return true;
    if (recommendation == "off")
        return false;
    return state.value_or(false);
}

}  // namespace pellucor
