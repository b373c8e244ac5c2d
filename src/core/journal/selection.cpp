/*
 * Turns a selection of optimisations, latency tweaks and on/off settings into JSON, reads it back
 * under strict checks, and applies it to the machine. Reading goes from the document's shape to
 * its values and then to selection_problem, so text naming an unknown id yields no Selection at
 * all. settings_catalogue_of ties checking to applying: the lookup that decides whether a setting
 * id is known also picks the code that applies it. Applying runs the optimisation runner first,
 * then the latency tweaks, then the settings, and gathers all their outcomes in one
 * OptimizeResult.
 */
#include "core/journal/selection.h"

#include <cmath>
#include <limits>

#include "core/settings/gaming_optimize.h"
#include "core/settings/preferences_optimize.h"
#include "core/tweaks/latency_tweaks.h"
#include "core/tweaks/optimize_run.h"

namespace pellucor::journal {

using json = nlohmann::ordered_json;

namespace {

constexpr const char* kFormat = "pellucor-selection";
constexpr int kVersion = 1;
// Held as unsigned so that the range check on win32_priority compares two unsigned numbers.
constexpr auto kInt64Max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// An empty array passes; one item that is not text fails the whole list.
bool string_list(const json& value) {
    if (!value.is_array())
        return false;
    for (const json& item : value) {
        if (!item.is_string())
            return false;
    }
    return true;
}

// `none` covers both an id found nowhere and a preference that is not a toggle.
enum class SettingsCatalogue { none, preferences, game };

// Which catalogue has `id` as an on/off setting (a dropdown has no on/off state to keep).
SettingsCatalogue settings_catalogue_of(const std::string& id) {
    // The game catalogue is asked first, so it would win for an id present in both.
    if (gaming::SETTINGS_BY_ID().contains(id))
        return SettingsCatalogue::game;
    // The ids and kinds of the preferences do not depend on the Windows version.
    static const std::vector<preferences::PreferenceSettingDef> prefs =
        preferences::build_preferences_settings(true);
    for (const preferences::PreferenceSettingDef& setting : prefs) {
        if (setting.id == id)
            return setting.control_type == "toggle" ? SettingsCatalogue::preferences
                                                    : SettingsCatalogue::none;
    }
    return SettingsCatalogue::none;
}

}  // namespace

json selection_to_json(const Selection& selection) {
    json out = {{"format", kFormat}, {"version", kVersion}};
    out["optimize"] = {{"flags", selection.flags}};
    // Left out when unset, not written as null: the reader takes a missing member as unset but
    // refuses null as not an integer.
    if (selection.win32_priority)
        out["optimize"]["win32_priority"] = *selection.win32_priority;
    out["latency"] = selection.latency;
    // Starts as an object so that a selection without settings writes {}; a default json would
    // write null, which the reader refuses.
    json settings = json::object();
    for (const auto& [id, on] : selection.settings)
        settings[id] = on;
    out["settings"] = settings;
    return out;
}

std::optional<Selection> selection_from_text(const std::string& text, std::string& problem) {
    // With exceptions off, malformed text gives a discarded value, which is not an object and so
    // fails the format check below.
    const json doc = json::parse(text, nullptr, false);
    // A member of the wrong type is a reason like any other, never a parser's exception.
    const auto member = [](const json& object, const char* key, const json& absent) -> const json& {
        const auto found = object.find(key);
        return found == object.end() ? absent : *found;
    };
    // `member` returns a reference, possibly to its fallback, so the fallbacks are named locals
    // that outlive every use; a temporary would dangle.
    const json none;
    if (!doc.is_object() || member(doc, "format", none) != kFormat) {
        problem = "不是 Pellucor 的选择文件";
        return std::nullopt;
    }
    // 1.5 is no version this program wrote, so it is not taken as 1.
    const json& version = member(doc, "version", none);
    if (!version.is_number_integer() || version != kVersion) {
        problem = "选择文件的版本不受支持";
        return std::nullopt;
    }
    const json no_object = json::object();
    const json no_list = json::array();
    const json& optimize = member(doc, "optimize", no_object);
    // When `optimize` is not an object the empty list stands in, so the table below blames
    // `optimize` itself and not its flags.
    const json& flags = optimize.is_object() ? member(optimize, "flags", no_list) : no_list;
    const json& latency = member(doc, "latency", no_list);
    const json& settings = member(doc, "settings", no_object);
    const struct {
        const char* key;
        bool fits;
        const char* type;
    } parts[] = {
        {"optimize", optimize.is_object(), "对象"},
        {"optimize.flags", string_list(flags), "文本的数组"},
        {"latency", string_list(latency), "文本的数组"},
        {"settings", settings.is_object(), "对象"},
    };
    // The first misfit in table order is the one reported. Past this loop the get<std::string>()
    // calls and the lookups in `optimize` can rely on the types.
    for (const auto& part : parts) {
        if (!part.fits) {
            problem = std::string("选择文件中的 ") + part.key + " 应为" + part.type;
            return std::nullopt;
        }
    }
    Selection selection;
    for (const json& flag : flags)
        selection.flags.push_back(flag.get<std::string>());
    if (const auto found = optimize.find("win32_priority"); found != optimize.end()) {
        // 9223372036854775807 is accepted; 9223372036854775808 parses as unsigned and is out of
        // range, as is 1e30 through the floating-point branch. 2.5 passes the range check and is
        // then refused as not an integer, and so is 1.0.
        const json& priority = *found;
        // A number past 64 bits is read as a floating-point one: out of range, not wrapped.
        if (priority.is_number_unsigned()
                ? priority.get<std::uint64_t>() > kInt64Max
                : priority.is_number_float() && std::fabs(priority.get<double>()) >= 0x1p63) {
            problem = "选择文件中的 win32_priority 超出范围";
            return std::nullopt;
        }
        if (!priority.is_number_integer()) {
            problem = "选择文件中的 win32_priority 不是整数";
            return std::nullopt;
        }
        selection.win32_priority = priority.get<std::int64_t>();
    }
    for (const json& id : latency)
        selection.latency.push_back(id.get<std::string>());
    for (const auto& [id, on] : settings.items()) {
        if (!on.is_boolean()) {
            problem = "选择文件中的设置 " + id + " 不是 true 或 false";
            return std::nullopt;
        }
        selection.settings[id] = on.get<bool>();
    }
    // Also clears `problem` on success, since an empty text means nothing is wrong.
    problem = selection_problem(selection);
    if (!problem.empty())
        return std::nullopt;
    return selection;
}

// Names only the first unknown id, looking at flags, then latency, then settings.
std::string selection_problem(const Selection& selection) {
    for (const std::string& flag : selection.flags) {
        if (!is_runner_flag(flag))
            return "选择文件中有未知的优化选项: " + flag;
    }
    for (const std::string& id : selection.latency) {
        if (latency_tweak_by_id(id) == nullptr)
            return "选择文件中有未知的延迟优化项: " + id;
    }
    for (const auto& [id, on] : selection.settings) {
        if (settings_catalogue_of(id) == SettingsCatalogue::none)
            return "选择文件中有未知的设置项: " + id;
    }
    return {};
}

// A failed step does not stop the later ones; its message joins the errors and the work goes on.
OptimizeResult apply_selection(OptimizeContext& ctx, const Selection& selection,
                               const ProgressCallback& progress) {
    OptionMap flags;
    for (const std::string& flag : selection.flags)
        flags[flag] = true;
    // An empty selection gets the runner's own "nothing selected" answer.
    OptimizeResult result;
    // With only latency ids or settings chosen the runner is skipped, so its "nothing selected"
    // answer does not land among their results.
    if (!flags.empty() || (selection.latency.empty() && selection.settings.empty()))
        result = run_optimizations(ctx, flags, selection.win32_priority, progress);
    // Used for latency and settings lines only; the runner is handed `progress` directly.
    const auto add = [&](const ActionResult& line) {
        (line.ok ? result.messages : result.errors).push_back(line.message);
        if (progress)
            progress(line.ok, line.message);
    };
    platform::Platform& machine = ctx.tweak.platform;
    if (!selection.latency.empty()) {
        for (const ActionResult& line : apply_latency_tweaks(machine, selection.latency))
            add(line);
    }
    if (selection.settings.empty())
        return result;
    const preferences::Preferences prefs(machine, ctx.tweak.restarter);
    for (const auto& [id, on] : selection.settings) {
        switch (settings_catalogue_of(id)) {
            case SettingsCatalogue::preferences:
                add(prefs.apply_setting(id, on));
                break;
            case SettingsCatalogue::game:
                add(gaming::apply_setting(machine, id, on));
                break;
            // Reached when the caller did not check the selection first: the unknown id becomes an
            // error line and the remaining settings are still applied.
            case SettingsCatalogue::none:
                add({false, "未知的设置项: " + id});
                break;
        }
    }
    return result;
}

}  // namespace pellucor::journal
