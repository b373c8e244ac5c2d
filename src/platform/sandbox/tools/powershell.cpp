// Windows PowerShell as the simulated PC runs it: only the scripts the program sends, each
// matched on the very text the engine sends (platform/scripts/, with one variable part) and
// answered from the machine: optional
// features, app packages and their deprovisioning keys, the update task folders and the video
// controllers. Any other script fails with a text that says the sandbox does not simulate it.
#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "platform/sandbox/tools/tools.h"
#include "platform/scripts/app_packages.h"
#include "platform/scripts/optional_features.h"
#include "platform/scripts/restore_point.h"
#include "platform/scripts/scheduled_tasks.h"
#include "platform/scripts/script_shape.h"
#include "platform/scripts/usb_power.h"
#include "platform/scripts/video_controllers.h"

namespace pellucor::sandbox {

using json = nlohmann::ordered_json;
namespace scripts = platform::scripts;

namespace {

ToolOutput script_error(ToolContext& ctx, const std::string& cmdlet, const char* zh,
                        const char* en) {
    // For New-Item the English text becomes "New-Item : Requested registry access is not allowed."
    // and a newline, with 1 as the result code.
    return {1, {}, cmdlet + " : " + ctx.say(zh, en) + "\n"};
}

ToolOutput elevation_required(ToolContext& ctx, const std::string& cmdlet) {
    return script_error(ctx, cmdlet, "请求的操作需要提升。",
                        "The requested operation requires elevation.");
}

// 'a','b' -> {a, b}.
std::vector<std::string> quoted_list(std::string_view text) {
    // Text outside the quotes is skipped, and a quote that is not closed ends the scan with the
    // items found so far. Two quotes in a row are not read as an escape: 'a''b' gives a and b.
    std::vector<std::string> items;
    std::size_t at = 0;
    while ((at = text.find('\'', at)) != std::string_view::npos) {
        const std::size_t end = text.find('\'', at + 1);
        if (end == std::string_view::npos)
            break;
        items.emplace_back(text.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    return items;
}

// Returns a reference into the machine's extras, so callers edit the stored section in place. The
// fallback is used when the name is absent; a section already there is returned as it is, whatever
// its type. Don't hold the reference while adding another section: ordered_json keeps object
// members in a vector, and an insertion can move them.
json& section(MachineState& m, const char* name, json fallback) {
    if (!m.extras.contains(name))
        m.extras[name] = std::move(fallback);
    return m.extras[name];
}

// ---- optional features ---------------------------------------------------------------------

ToolOutput disable_optional_feature(ToolContext& ctx, const std::string& feature) {
    const std::string cmdlet = "Disable-WindowsOptionalFeature";
    // Rights come before the lookup, so without them even an unknown feature name gets the
    // elevation text and not MISSING.
    if (!ctx.admin)
        return elevation_required(ctx, cmdlet);
    json& features = section(ctx.machine, "features", json::object());
    // `state` refers to the stored value, so assigning to it changes the machine. A feature that
    // is already disabled still answers OK but leaves no record.
    for (auto& [name, state] : features.items()) {
        if (!same_name(name, feature))
            continue;
        if (state != "Disabled") {
            state = "Disabled";
            ctx.record({{"op", "feature.disable"}, {"name", name}});
        }
        return {0, "OK\n", {}};
    }
    // The script's catch block recognises the missing feature (0x800f080c) and says so.
    return {0, "MISSING\n", {}};
}

// ---- app packages --------------------------------------------------------------------------

// A package as the profile lists it: its name, or {"name", "removable": false} for one whose
// removal Windows refuses.
std::string package_name(const json& package) {
    // An object without a name gives an empty string. Entries must be strings or objects, since
    // value() throws on other JSON types.
    return package.is_string() ? package.get<std::string>() : package.value("name", "");
}

// Removes the packages whose names `matches` accepts, as the scripts' loops do: one line per
// package under `label(name)`, "REMOVED ..." or "FAILED ...: reason"; empty when none matched.
template <class Match, class Label>
std::string remove_packages(ToolContext& ctx, Match matches, Label label) {
    json& packages = section(ctx.machine, "packages", json::array());
    std::string lines;
    // The survivors are gathered in a new array, because erasing from `packages` inside the loop
    // would upset the iteration. Their order stays as it was.
    json kept = json::array();
    for (const json& package : packages) {
        const std::string name = package_name(package);
        if (!matches(name)) {
            kept.push_back(package);
        } else if (package.is_object() && !package.value("removable", true)) {
            // A refused package produces a line and also stays installed, so it has to be kept
            // like one that did not match.
            kept.push_back(package);
            lines += std::string(scripts::kPackageFailed) + label(name) + ": " +
                     ctx.say("部署失败，HRESULT: 0x80073CFA，删除失败。请与软件供应商联系。",
                             "Deployment failed with HRESULT: 0x80073CFA, Removal failed. "
                             "Please contact your software vendor.") +
                     "\n";
        } else {
            ctx.record({{"op", "appx.remove"}, {"name", name}});
            lines += std::string(scripts::kPackageRemoved) + label(name) + "\n";
        }
    }
    // `packages` refers to the stored section, so this assignment is what takes the removed
    // packages off the machine. A later call with the same name no longer finds them.
    packages = std::move(kept);
    return lines;
}

// The second parameter is unnamed because this answer needs no variable part; the table's function
// type still demands it. Administrator rights are not asked for here, unlike in the removal for
// all users.
ToolOutput remove_web_experience(ToolContext& ctx, const std::string&) {
    const std::string lines = remove_packages(
        ctx,
        [](const std::string& name) {
            // The name is folded first, so the text searched for must stay in lower case. It may
            // stand anywhere in the name.
            return fold_case(name).find("webexperience") != std::string::npos;
        },
        [](const std::string& name) { return name; });
    return {0, lines.empty() ? std::string(scripts::kPackageNone) + "\n" : lines, {}};
}

ToolOutput remove_packages_for_all_users(ToolContext& ctx, const std::string& list) {
    std::string lines;
    // Without administrator rights -AllUsers is refused, and SilentlyContinue hides that.
    if (ctx.admin) {
        // Names are handled one at a time, so the lines follow the order of the list. For 'a','a'
        // the second pass finds no removable package left and adds no line for it.
        for (const std::string& wanted : quoted_list(list)) {
            lines += remove_packages(
                ctx, [&](const std::string& n) { return same_name(n, wanted); },
                [&](const std::string&) { return wanted; });
        }
    }
    // The "none" line appears when the whole list produced nothing; a single name without a match
    // goes unmentioned if another one gave a line.
    return {0, lines.empty() ? std::string(scripts::kPackageNone) + "\n" : lines, {}};
}

ToolOutput mark_deprovisioned(ToolContext& ctx, const std::string& family) {
    if (!ctx.admin) {
        return script_error(ctx, "New-Item", "不允许所请求的注册表访问权。",
                            "Requested registry access is not allowed.");
    }
    // The path text grows along with the walk, from the names the nodes carry, so the record shows
    // the key as the hive spells it. Parent keys missing on the way are created without a record
    // of their own.
    std::string key = "HKLM";
    RegNode* node = &ctx.machine.hive(platform::Hive::local_machine);
    for (const char* part : {"SOFTWARE", "Microsoft", "Windows", "CurrentVersion", "Appx",
                             "AppxAllUserStore", "Deprovisioned"}) {
        node = &node->child_or_create(part);
        key += "\\" + node->name;
    }
    // An existing key is left alone, so marking the same family twice records one creation and
    // succeeds both times.
    if (node->find_child(family) == nullptr) {
        node->child_or_create(family);
        ctx.record({{"op", "reg.create_key"}, {"key", key + "\\" + family}});
    }
    return {0, {}, {}};
}

// ---- scheduled task folders ----------------------------------------------------------------

ToolOutput disable_tasks_in_folders(ToolContext& ctx, const std::string& list) {
    // Counts matches, not changes: a task that is already disabled or protected is included, and
    // one lying under two listed folders is counted twice.
    int met = 0;
    for (const std::string& folder : quoted_list(list)) {
        for (TaskState& task : ctx.machine.tasks) {
            if (!fold_case(task.path).starts_with(fold_case(folder)))
                continue;
            ++met;
            // Refusals are silenced by -ErrorAction SilentlyContinue; the task still counts.
            if (ctx.admin && !task.protected_task && task.enabled) {
                task.enabled = false;
                ctx.record({{"op", "task.disable"}, {"path", task.path}});
            }
        }
    }
    return {0, std::to_string(met) + "\n", {}};
}

// ---- video controllers ---------------------------------------------------------------------

ToolOutput video_controllers(ToolContext& ctx, const std::string& field_list) {
    // Splits at commas and trims spaces, dropping empty pieces: " Name, , DriverVersion" gives
    // Name and DriverVersion. After the last piece `rest` becomes empty, which ends the loop.
    std::vector<std::string> fields;
    std::string_view rest = field_list;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        std::string_view field = rest.substr(0, comma);
        while (!field.empty() && field.front() == ' ')
            field.remove_prefix(1);
        while (!field.empty() && field.back() == ' ')
            field.remove_suffix(1);
        if (!field.empty())
            fields.emplace_back(field);
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    }
    json selected = json::array();
    for (const json& gpu : section(ctx.machine, "gpus", json::array())) {
        json row = json::object();
        for (const std::string& field : fields) {
            // Setting null first fixes the order of the columns and keeps a property the profile
            // lacks visible as null. The key is spelled as the script asked for it, not as the
            // profile stores it.
            row[field] = nullptr;
            for (const auto& [name, value] : gpu.items()) {
                if (same_name(name, field))
                    row[field] = value;
            }
        }
        selected.push_back(std::move(row));
    }
    // No controllers means success with empty output, not an empty JSON array.
    if (selected.empty())
        return {0, {}, {}};
    // A single row is printed as a bare object, the way ConvertTo-Json prints one object that
    // comes down the pipeline; two or more are printed as an array. The replace handler puts
    // U+FFFD for invalid UTF-8, where the default would throw.
    const json& shown = selected.size() == 1 ? selected[0] : selected;
    return {0, shown.dump(-1, ' ', false, json::error_handler_t::replace) + "\n", {}};
}

// ---- USB root hub power saving --------------------------------------------------------------

// root\wmi answers only administrators; the scripts' SilentlyContinue turns the refusal into
// no devices at all.
ToolOutput capture_usb_power(ToolContext& ctx, const std::string&) {
    if (!ctx.admin)
        return {0, {}, {}};
    const json hubs = section(ctx.machine, "usb_root_hubs", json::array());
    if (hubs.empty())
        return {0, {}, {}};
    const json& shown = hubs.size() == 1 ? hubs[0] : hubs;
    return {0, shown.dump(-1, ' ', false, json::error_handler_t::replace) + "\n", {}};
}

ToolOutput disable_usb_power(ToolContext& ctx, const std::string&) {
    // The section is looked for before it is used, because operator[] would add a null entry to
    // extras.
    if (!ctx.admin || !ctx.machine.extras.contains("usb_root_hubs"))
        return {0, {}, {}};
    for (json& hub : ctx.machine.extras["usb_root_hubs"]) {
        // A hub without an Enable value counts as on, so it is switched off and recorded. Those
        // already off are passed over, which makes a repeated run record nothing.
        if (hub.value("Enable", true) != false) {
            hub["Enable"] = false;
            ctx.record(
                {{"op", "usb.power_saving_off"}, {"instance", hub.value("InstanceName", "")}});
        }
    }
    return {0, {}, {}};
}

// ---- the script table ----------------------------------------------------------------------

struct ScriptRow {
    std::string_view script;  // with scripts::kHole where the variable part stands
    ToolOutput (*answer)(ToolContext&, const std::string& variable_part);
};

// Rows are tried from the top and the first match answers, so a new script whose pattern overlaps
// another has to be placed with that in mind.
constexpr std::array<ScriptRow, 8> kScripts{{
    {scripts::kDisableOptionalFeature, disable_optional_feature},
    {scripts::kRemoveWebExperience, remove_web_experience},
    {scripts::kDeprovisionPackage, mark_deprovisioned},
    {scripts::kRemovePackagesForAllUsers, remove_packages_for_all_users},
    {scripts::kDisableTasksInFolders, disable_tasks_in_folders},
    {scripts::kVideoControllers, video_controllers},
    {scripts::kCaptureUsbPower, capture_usb_power},
    {scripts::kDisableUsbPower, disable_usb_power},
}};

}  // namespace

ToolOutput run_powershell(ToolContext& ctx, const std::vector<std::string>& args) {
    // The words after -Command are joined with single spaces to rebuild the script; options before
    // it are ignored. Without -Command the script stays empty.
    auto command = std::find_if(args.begin(), args.end(),
                                [](const std::string& a) { return same_name(a, "-Command"); });
    std::string script;
    if (command != args.end()) {
        for (auto it = command + 1; it != args.end(); ++it)
            script += (script.empty() ? "" : " ") + *it;
    }
    // These two scripts have parsers of their own and are tried before the table. An empty
    // optional means the text is not theirs, and the search goes on.
    if (auto answered = answer_event_log_query(ctx, script))
        return *answered;
    if (auto description = pellucor::scripts::restore_point_description(script))
        return checkpoint_computer(ctx, *description);
    for (const ScriptRow& row : kScripts) {
        if (auto variable = scripts::match(row.script, script))
            return row.answer(ctx, *variable);
    }
    // The refusal repeats the whole script, which shows the exact text that found no match.
    return {1,
            {},
            ctx.say("沙盒不模拟此 PowerShell 脚本: ",
                    "The sandbox does not simulate this PowerShell script: ") +
                script + "\n"};
}

}  // namespace pellucor::sandbox
