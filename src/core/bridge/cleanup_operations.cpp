#include "core/bridge/cleanup_operations.h"

#include "core/bridge/call_args.h"
#include "core/cleanup/cleanup.h"
#include "core/cleanup/cleanup_history.h"
#include "core/cleanup/empty_folders.h"
#include "core/cleanup/memory_trim.h"
#include "core/cleanup/registry_scan.h"

namespace pellucor {

using json = nlohmann::ordered_json;

namespace {

constexpr std::size_t kHistoryShown = 30;
constexpr std::size_t kRegistryItemsShown = 200;
constexpr std::size_t kEmptyFoldersShown = 300;

// A list argument as texts: an array's elements (texts as they are, others as JSON), or a
// single text as a list of one.
std::vector<std::string> text_list_arg(const FeatureCall& c, const char* name) {
    std::vector<std::string> out;
    const auto it = c.args.find(name);
    if (it == c.args.end() || it->is_null())
        return out;
    auto as_text = [](const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); };
    if (it->is_array()) {
        for (const json& v : *it)
            out.push_back(as_text(v));
    } else {
        out.push_back(as_text(*it));
    }
    return out;
}

json text_array(const std::vector<std::string>& errors) {
    json lines = json::array();
    for (const std::string& e : errors)
        lines.push_back(e);
    return lines;
}

}  // namespace

json cleanup_scan_result(const std::vector<core::CleanupCategory>& scanned) {
    std::uint64_t total = 0;
    json categories = json::array();
    for (const core::CleanupCategory& cat : scanned) {
        total += cat.size_bytes;
        json row = {{"key", cat.key},
                    {"name", cat.name},
                    {"description", cat.description},
                    {"size_bytes", cat.size_bytes},
                    {"file_count", cat.file_count},
                    {"size_human", core::format_size(cat.size_bytes)},
                    {"selected", cat.selected},
                    {"group", cat.group.empty() ? "系统" : cat.group},
                    {"skipped", !cat.skipped.empty()}};
        if (!cat.skipped.empty())
            row["skip_reason"] = cat.skipped;
        categories.push_back(std::move(row));
    }
    return {{"ok", true},
            {"total_bytes", total},
            {"total_human", core::format_size(total)},
            {"categories", std::move(categories)}};
}

json api_cleanup_scan(FeatureCall& c) {
    c.hook();
    return cleanup_scan_result(core::scan_all_categories(c.platform));
}

json api_cleanup_run(FeatureCall& c) {
    if (!confirmed(c))
        return refusal(kNeedConfirm);
    const std::vector<std::string> keys = text_list_arg(c, "keys");
    if (keys.empty())
        return refusal("未选择清理类别");
    c.hook();
    const core::CleanupResult result = core::clean_categories(c.platform, keys);
    core::record_cleanup_result(c.platform, result);
    json per_category = json::object();
    for (const auto& [key, freed] : result.category_results) {
        per_category[key] = {
            {"freed_bytes", freed}, {"freed_human", core::format_size(freed)}, {"left_files", 0}};
    }
    std::vector<std::string> left;
    for (const auto& [key, files] : result.left_files) {
        per_category[key]["left_files"] = files;
        left.push_back(key + ": " + core::left_files_text(files));
    }
    // Files left in place mean the cleaning did not do all it was asked to.
    return {{"ok", result.errors.empty() && result.left_files.empty()},
            {"freed_bytes", result.freed_bytes},
            {"cleaned_files", result.cleaned_files},
            {"freed_human", core::format_size(result.freed_bytes)},
            {"errors", text_array(result.errors)},
            {"left", text_array(left)},
            {"category_results", std::move(per_category)},
            {"skipped", text_array(result.skipped)}};
}

json api_cleanup_history(FeatureCall& c) {
    c.hook();
    const core::CleanupHistory history = core::load_cleanup_history(c.platform);
    json records = json::array();
    for (std::size_t i = 0; i < history.records.size() && i < kHistoryShown; ++i) {
        const core::CleanupHistoryEntry& e = history.records[i];
        records.push_back({{"time", e.time},
                           {"freed_bytes", e.freed_bytes},
                           {"cleaned_files", e.cleaned_files},
                           {"freed_human", core::format_size(e.freed_bytes)}});
    }
    return {{"ok", true},
            {"total_freed_human", core::format_size(history.total_freed_bytes)},
            {"records", std::move(records)}};
}

json api_memory_clean(FeatureCall& c) {
    if (!confirmed(c))
        return refusal(kNeedConfirm);
    c.hook();
    const auto terminate = c.args.find("terminate");
    const bool end_redundant =
        terminate == c.args.end() || !terminate->is_boolean() || terminate->get<bool>();
    const core::MemoryCleanResult r = core::deep_memory_clean(c.platform, end_redundant);
    return {{"ok", r.ok()},
            {"messages", text_array(r.messages)},
            {"errors", text_array(r.errors)},
            {"trimmed", r.trimmed_processes},
            {"terminated", r.terminated_processes}};
}

json api_registry_scan(FeatureCall& c) {
    c.hook();
    const core::InvalidRegistryReport report = core::scan_invalid_registry(c.platform);
    core::record_registry_scan(c.platform, report);
    json items = json::array();
    for (std::size_t i = 0; i < report.items.size() && i < kRegistryItemsShown; ++i) {
        const core::InvalidRegistryItem& item = report.items[i];
        items.push_back({{"category", item.category},
                         {"hive", item.hive},
                         {"key_path", item.key_path},
                         {"value_name", item.value_name},
                         {"value_data", item.value_data},
                         {"reason", item.reason},
                         {"path", item.location()}});
    }
    return {{"ok", true},
            {"count", report.count()},
            {"scanned_values", report.scanned_values},
            {"items", std::move(items)}};
}

json api_registry_clean(FeatureCall& c) {
    if (!confirmed(c))
        return refusal(kNeedConfirm);
    c.hook();
    std::vector<core::InvalidRegistryItem> items;
    const auto given = c.args.find("items");
    if (given != c.args.end() && given->is_array()) {
        for (const json& m : *given) {
            auto field = [&](const char* name) -> std::string {
                if (!m.is_object() || !m.contains(name) || m[name].is_null())
                    return {};
                return m[name].is_string() ? m[name].get<std::string>() : m[name].dump();
            };
            items.push_back({field("category"), field("hive"), field("key_path"),
                             field("value_name"), field("value_data"), field("reason")});
        }
    }
    const auto [cleaned, errors] = core::clean_invalid_registry_items(c.platform, items);
    core::record_registry_clean(c.platform, cleaned);
    return {{"ok", errors.empty()}, {"cleaned", cleaned}, {"errors", text_array(errors)}};
}

json api_empty_folders_scan(FeatureCall& c) {
    c.hook();
    const core::EmptyFolderReport report =
        core::scan_empty_folders(c.platform, core::default_empty_folder_roots(c.platform));
    core::record_empty_folder_scan(c.platform, report);
    json folders = json::array();
    for (std::size_t i = 0; i < report.folders.size() && i < kEmptyFoldersShown; ++i)
        folders.push_back(report.folders[i].path);
    return {{"ok", true},
            {"count", report.count()},
            {"scanned_dirs", report.scanned_dirs},
            {"roots", text_array(report.roots)},
            {"folders", std::move(folders)}};
}

json api_empty_folders_delete(FeatureCall& c) {
    if (!confirmed(c))
        return refusal(kNeedConfirm);
    c.hook();
    const auto [deleted, errors] =
        core::delete_empty_folders(c.platform, text_list_arg(c, "paths"));
    core::record_empty_folder_delete(c.platform, deleted);
    return {{"ok", errors.empty()}, {"deleted", deleted}, {"errors", text_array(errors)}};
}

}  // namespace pellucor
