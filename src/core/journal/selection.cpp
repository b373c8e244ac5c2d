#include "core/journal/selection.h"

#include "core/tweaks/latency_tweaks.h"
#include "core/tweaks/optimize_run.h"

namespace pellucor::journal {

using json = nlohmann::ordered_json;

namespace {

constexpr const char* kFormat = "pellucor-selection";
constexpr int kVersion = 1;

bool string_list(const json& value) {
    if (!value.is_array())
        return false;
    for (const json& item : value) {
        if (!item.is_string())
            return false;
    }
    return true;
}

}  // namespace

json selection_to_json(const Selection& selection) {
    json out = {{"format", kFormat}, {"version", kVersion}};
    out["optimize"] = {{"flags", selection.flags}};
    if (selection.win32_priority)
        out["optimize"]["win32_priority"] = *selection.win32_priority;
    out["latency"] = selection.latency;
    json settings = json::object();
    for (const auto& [id, on] : selection.settings)
        settings[id] = on;
    out["settings"] = settings;
    return out;
}

std::optional<Selection> selection_from_text(const std::string& text, std::string& problem) {
    const json doc = json::parse(text, nullptr, false);
    if (!doc.is_object() || doc.value("format", "") != kFormat) {
        problem = "不是 Pellucor 的选择文件";
        return std::nullopt;
    }
    if (doc.value("version", 0) != kVersion) {
        problem = "选择文件的版本不受支持";
        return std::nullopt;
    }
    Selection selection;
    const json optimize = doc.value("optimize", json::object());
    const json flags = optimize.value("flags", json::array());
    const json latency = doc.value("latency", json::array());
    const json settings = doc.value("settings", json::object());
    if (!optimize.is_object() || !string_list(flags) || !string_list(latency) ||
        !settings.is_object()) {
        problem = "选择文件的格式不对";
        return std::nullopt;
    }
    for (const json& flag : flags) {
        const std::string name = flag.get<std::string>();
        if (!is_runner_flag(name)) {
            problem = "选择文件中有未知的优化选项: " + name;
            return std::nullopt;
        }
        selection.flags.push_back(name);
    }
    if (optimize.contains("win32_priority")) {
        if (!optimize["win32_priority"].is_number_integer()) {
            problem = "选择文件中的 win32_priority 不是整数";
            return std::nullopt;
        }
        selection.win32_priority = optimize["win32_priority"].get<std::int64_t>();
    }
    for (const json& id : latency) {
        const std::string name = id.get<std::string>();
        if (latency_tweak_by_id(name) == nullptr) {
            problem = "选择文件中有未知的延迟优化项: " + name;
            return std::nullopt;
        }
        selection.latency.push_back(name);
    }
    for (const auto& [id, on] : settings.items()) {
        if (!on.is_boolean()) {
            problem = "选择文件中的设置 " + id + " 不是 true 或 false";
            return std::nullopt;
        }
        selection.settings[id] = on.get<bool>();
    }
    return selection;
}

}  // namespace pellucor::journal
