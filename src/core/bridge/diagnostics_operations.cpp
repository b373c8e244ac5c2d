#include "core/bridge/diagnostics_operations.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "core/diagnostics/system_log.h"
#include "core/diagnostics/system_shortcuts.h"

namespace pellucor {

using json = nlohmann::ordered_json;

namespace {

std::string text_argument(const FeatureCall& c, const char* name, const std::string& fallback) {
    const auto it = c.args.find(name);
    if (it == c.args.end() || it->is_null())
        return fallback;
    return it->is_string() ? it->get<std::string>() : it->dump();
}

// A whole number given as a number or as its text; anything else is refused by name.
int count_argument(const FeatureCall& c, const char* name, int fallback) {
    const auto it = c.args.find(name);
    if (it == c.args.end() || it->is_null())
        return fallback;
    // Past 2^63 - 1 a JSON number is unsigned: the largest count, not a negative one.
    if (it->is_number_unsigned())
        return static_cast<int>(std::min<std::uint64_t>(it->get<std::uint64_t>(), INT32_MAX));
    if (it->is_number_integer())
        return static_cast<int>(
            std::clamp<std::int64_t>(it->get<std::int64_t>(), INT32_MIN, INT32_MAX));
    if (it->is_string()) {
        try {
            std::size_t used = 0;
            const long long n = std::stoll(it->get<std::string>(), &used);
            if (used == it->get<std::string>().size())
                return static_cast<int>(std::clamp<long long>(n, INT32_MIN, INT32_MAX));
        } catch (const std::exception&) {
        }
    }
    throw std::invalid_argument(std::string("参数 ") + name + " 应为整数");
}

}  // namespace

json api_shortcuts_list(FeatureCall& c) {
    c.hook();
    json items = json::array();
    for (const SystemShortcut& s : SYSTEM_SHORTCUTS())
        items.push_back({{"id", s.id}, {"label", s.label}, {"description", s.description}});
    return {{"ok", true}, {"items", std::move(items)}};
}

json api_shortcut_open(FeatureCall& c) {
    c.hook();
    const ActionResult result =
        open_system_shortcut(c.platform, text_argument(c, "shortcut_id", ""));
    return {{"ok", result.ok}, {"message", result.message}};
}

json api_system_logs(FeatureCall& c) {
    c.hook();
    const SystemLogResponse response =
        fetch_system_logs(c.platform, text_argument(c, "log_name", "System"),
                          count_argument(c, "max_events", 80), 72);
    json sources = json::array();
    for (const SystemLogSource& source : SYSTEM_LOG_SOURCES)
        sources.push_back({{"id", source.id}, {"label", source.label}});
    json items = json::array();
    for (const SystemLogEntry& e : response.items.value_or(std::vector<SystemLogEntry>{})) {
        items.push_back({{"time", e.time},
                         {"event_id", e.event_id},
                         {"level", e.level},
                         {"source", e.source},
                         {"message", e.message}});
    }
    return {{"ok", response.ok},
            {"message", response.message},
            {"error", response.ok ? json(nullptr) : json(response.message)},
            {"sources", std::move(sources)},
            {"items", std::move(items)}};
}

}  // namespace pellucor
