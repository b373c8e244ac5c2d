#include "core/cleanup/empty_folders.h"

#include <algorithm>
#include <set>

#include "core/cleanup/cleanup.h"
#include "core/text.h"

namespace pellucor::core {

using platform::FileKind;

const ScanHistoryShape EMPTY_FOLDER_SCAN_HISTORY = {
    "empty_folder_scan_history.json",
    {"scan_count", "total_found", "total_scanned_dirs", "total_deleted"},
    {"found_count", "scanned_dirs", "deleted_count"}};

namespace {

bool skipped_name(const std::string& name) {
    static const std::set<std::string> names = {".git",
                                                "$recycle.bin",
                                                "program files",
                                                "program files (x86)",
                                                "system volume information",
                                                "windows",
                                                "programdata",
                                                "node_modules"};
    const std::string folded = text::lower_ascii(name);
    return folded.starts_with('.') || names.contains(folded);
}

// One pass over a root: every folder visited in top-down order, with its emptiness worked out
// bottom-up on the way back, so no folder is listed twice.
class Walk {
public:
    Walk(platform::Platform& platform, int max_depth)
        : platform_(platform), max_depth_(max_depth) {}

    struct Visit {
        std::string path;
        bool reportable = false;  // not the root, within the depth limit
        bool empty = false;
    };
    std::vector<Visit> visits;

    // Returns whether `folder` is empty. `depth` is below the root; `visited` says whether the
    // scan visits it (it is not inside a skipped folder nor below the depth limit).
    bool walk(const std::string& folder, int depth, bool visited) {
        std::size_t index = 0;
        if (visited) {
            index = visits.size();
            visits.push_back({folder, depth > 0 && depth <= max_depth_, false});
        }
        auto entries = platform_.files().list_folder(folder);
        bool empty = entries.ok();
        if (entries) {
            for (const platform::FileEntry& entry : *entries) {
                if (entry.kind == FileKind::file) {
                    empty = false;
                    if (!visited)
                        break;  // only emptiness matters here
                } else if (entry.kind == FileKind::folder) {
                    const bool enter = visited && depth < max_depth_ && !skipped_name(entry.name);
                    const bool visit_child =
                        enter || (visited && depth == max_depth_ && !skipped_name(entry.name));
                    if (!empty && !visit_child)
                        continue;
                    if (!walk(join_windows_path(folder, entry.name), depth + 1, visit_child))
                        empty = false;
                }
            }
        }
        if (visited)
            visits[index].empty = empty;
        return empty;
    }

private:
    platform::Platform& platform_;
    int max_depth_;
};

}  // namespace

std::vector<std::string> default_empty_folder_roots(platform::Platform& platform) {
    std::vector<std::string> roots;
    std::set<std::string> taken;
    const std::string home = platform.environment().home_folder();
    auto candidate = [&](const std::optional<std::string>& base, const char* inside) {
        if (!base || text::trimmed(*base).empty() || normalized_path(*base).empty())
            return;
        const std::string path = inside ? join_windows_path(*base, inside) : *base;
        if (platform.files().kind(path) == FileKind::folder && taken.insert(path).second)
            roots.push_back(path);
    };
    candidate(home, "Downloads");
    candidate(home, "Documents");
    candidate(home, "Desktop");
    candidate(platform.environment().get("LOCALAPPDATA"), "Temp");
    candidate(platform.environment().get("APPDATA"), nullptr);
    if (roots.empty() && !normalized_path(home).empty())
        roots.push_back(home);
    return roots;
}

bool folder_is_empty(platform::Platform& platform, const std::string& folder) {
    Walk walk(platform, MAX_SCAN_DEPTH);
    return walk.walk(folder, 0, false);
}

EmptyFolderReport scan_empty_folders(platform::Platform& platform,
                                     const std::vector<std::string>& roots, int max_depth) {
    EmptyFolderReport report;
    report.roots = roots;
    for (const std::string& root : roots) {
        if (platform.files().kind(root) != FileKind::folder)
            continue;
        Walk walk(platform, max_depth);
        walk.walk(root, 0, true);
        for (const Walk::Visit& visit : walk.visits) {
            if (report.folders.size() >= MAX_EMPTY_FOLDERS)
                return report;  // full: returned in the order found
            ++report.scanned_dirs;
            if (visit.reportable && visit.empty)
                report.folders.push_back({visit.path});
        }
    }
    std::stable_sort(report.folders.begin(), report.folders.end(),
                     [](const EmptyFolderItem& a, const EmptyFolderItem& b) {
                         return a.path.size() > b.path.size();
                     });
    return report;
}

EmptyFolderReport scan_empty_folders(platform::Platform& platform) {
    return scan_empty_folders(platform, default_empty_folder_roots(platform));
}

namespace {

// Whether `path` lies strictly inside `root` and every folder on the way down from the root,
// the path itself included, is a real folder rather than a link.
bool inside_root_without_links(platform::Platform& platform, const std::string& path,
                               const std::string& root) {
    const std::string normal = normalized_path(path);
    const std::string base = normalized_path(root);
    if (normal.empty() || base.empty() || text::lower_ascii(normal) == text::lower_ascii(base) ||
        !path_within(normal, base)) {
        return false;
    }
    std::string walked = base;
    std::size_t at = base.size() + (base.ends_with('\\') ? 0 : 1);
    while (at <= normal.size()) {
        std::size_t end = normal.find('\\', at);
        if (end == std::string::npos)
            end = normal.size();
        walked = join_windows_path(walked, normal.substr(at, end - at));
        if (platform.files().kind(walked) != FileKind::folder)
            return false;
        at = end + 1;
    }
    return true;
}

}  // namespace

std::pair<std::uint64_t, std::vector<std::string>> delete_empty_folders(
    platform::Platform& platform, const std::vector<std::string>& paths,
    const std::vector<std::string>& roots) {
    std::vector<std::string> unique;
    std::set<std::string> seen;
    for (const std::string& p : paths) {
        if (seen.insert(p).second)
            unique.push_back(p);
    }
    std::stable_sort(unique.begin(), unique.end(), [](const std::string& a, const std::string& b) {
        return a.size() > b.size();
    });
    std::uint64_t deleted = 0;
    std::vector<std::string> errors;
    for (const std::string& path : unique) {
        const bool allowed = std::any_of(roots.begin(), roots.end(), [&](const std::string& r) {
            return inside_root_without_links(platform, path, r);
        });
        if (!allowed) {
            errors.push_back(path + ": 不在扫描范围内，已拒绝");
            continue;
        }
        if (!folder_is_empty(platform, path))
            continue;  // received a file since the scan
        if (auto removed = platform.files().remove_empty_folder(path); removed)
            ++deleted;
        else
            errors.push_back(path + ": " + removed.error().text);
    }
    return {deleted, errors};
}

std::pair<std::uint64_t, std::vector<std::string>> delete_empty_folders(
    platform::Platform& platform, const std::vector<std::string>& paths) {
    return delete_empty_folders(platform, paths, default_empty_folder_roots(platform));
}

EmptyFolderScanHistory load_empty_folder_scan_history(platform::Platform& platform) {
    return load_scan_history(platform, EMPTY_FOLDER_SCAN_HISTORY);
}

void save_empty_folder_scan_history(platform::Platform& platform,
                                    const EmptyFolderScanHistory& history) {
    save_scan_history(platform, EMPTY_FOLDER_SCAN_HISTORY, history);
}

EmptyFolderScanHistory record_empty_folder_scan(platform::Platform& platform,
                                                const EmptyFolderReport& report) {
    const std::uint64_t found = report.count();
    return record_scan_history(platform, EMPTY_FOLDER_SCAN_HISTORY, {found, report.scanned_dirs, 0},
                               {1, found, report.scanned_dirs, 0});
}

EmptyFolderScanHistory record_empty_folder_delete(platform::Platform& platform,
                                                  std::uint64_t deleted_count) {
    if (deleted_count == 0)
        return load_empty_folder_scan_history(platform);
    return record_scan_history(platform, EMPTY_FOLDER_SCAN_HISTORY, {0, 0, deleted_count},
                               {0, 0, 0, deleted_count});
}

}  // namespace pellucor::core
