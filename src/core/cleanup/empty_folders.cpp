#include "core/cleanup/empty_folders.h"

#include <algorithm>
#include <optional>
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

// One depth-first walk below a folder on the platform's folder cursor, with a stack of its own
// (any depth, no recursion) that holds only the folders on the way down and the subfolders
// each of them still has to go into. A folder's emptiness is settled when the walk comes back
// out of it; a visited folder that is empty then takes its place in the report before what was
// found inside it, which keeps the report in the top-down order of the visits. With a report,
// the walk counts the folders it visits and ends the whole scan once the report is full.
class Walk {
public:
    Walk(int max_depth, EmptyFolderReport* report) : max_depth_(max_depth), report_(report) {}

    // Whether the folder the cursor stands in (named `path`) holds no file at any depth.
    bool walk(platform::FolderCursor& cursor, const std::string& path) {
        path_ = path;
        frames_.clear();
        frames_.push_back(open(cursor, 0, report_ != nullptr, 0));
        for (;;) {
            Frame& top = frames_.back();
            // Subfolders only looked into for the emptiness are of no use once it is settled.
            while (!top.pending.empty() && !top.pending.back().visit && !top.empty)
                top.pending.pop_back();
            if (top.pending.empty()) {
                const Frame done = std::move(top);
                frames_.pop_back();
                if (done.visit && done.empty && done.depth > 0 && done.depth <= max_depth_) {
                    report_->folders.insert(
                        report_->folders.begin() + static_cast<std::ptrdiff_t>(done.slot),
                        EmptyFolderItem{path_});
                    // Found last but first in the order of the visits: the report keeps the
                    // first ones.
                    if (report_->folders.size() > MAX_EMPTY_FOLDERS)
                        report_->folders.pop_back();
                }
                if (frames_.empty())
                    return done.empty;
                if (!cursor.leave())
                    return false;  // the tree changed under the walk: this root ends here
                path_.resize(done.path_size);
                frames_.back().empty = frames_.back().empty && done.empty;
                continue;
            }
            const Pending next = std::move(top.pending.back());
            top.pending.pop_back();
            const int depth = top.depth + 1;
            if (next.visit && !count_visit())
                return false;
            if (!cursor.enter(next.name)) {
                frames_.back().empty = false;  // cannot be listed: not empty
                continue;
            }
            const std::size_t path_size = path_.size();
            if (!path_.ends_with('\\'))
                path_ += '\\';
            path_ += next.name;
            frames_.push_back(open(cursor, depth, next.visit, path_size));
        }
    }

    // Counts a visit; false once the report is full, which ends the whole scan.
    bool count_visit() {
        if (report_->folders.size() >= MAX_EMPTY_FOLDERS) {
            full_ = true;
            return false;
        }
        ++report_->scanned_dirs;
        return true;
    }
    bool full() const { return full_; }

private:
    struct Pending {
        std::string name;
        bool visit = false;  // visited by the scan, not only looked into
    };
    struct Frame {
        int depth = 0;
        bool visit = false;
        bool empty = true;
        std::size_t slot = 0;          // where the folder goes in the report if it is empty
        std::size_t path_size = 0;     // the length of the parent's path
        std::vector<Pending> pending;  // last first
    };

    Frame open(platform::FolderCursor& cursor, int depth, bool visit, std::size_t path_size) {
        Frame frame{depth, visit, true, report_ ? report_->folders.size() : 0, path_size, {}};
        auto entries = cursor.entries();
        if (!entries) {
            frame.empty = false;
            return frame;
        }
        for (const platform::FileEntry& entry : *entries) {
            if (entry.kind == FileKind::file)
                frame.empty = false;
        }
        const bool visit_children = visit && depth <= max_depth_;
        for (auto entry = entries->rbegin(); entry != entries->rend(); ++entry) {
            if (entry->kind != FileKind::folder)
                continue;
            const bool child_visit = visit_children && !skipped_name(entry->name);
            if (child_visit || frame.empty)
                frame.pending.push_back({std::move(entry->name), child_visit});
        }
        return frame;
    }

    int max_depth_;
    EmptyFolderReport* report_;
    bool full_ = false;
    std::string path_;
    std::vector<Frame> frames_;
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
    auto cursor = platform.files().open_cursor(folder);
    if (!cursor)
        return false;
    Walk walk(MAX_SCAN_DEPTH, nullptr);
    return walk.walk(**cursor, folder);
}

EmptyFolderReport scan_empty_folders(platform::Platform& platform,
                                     const std::vector<std::string>& roots, int max_depth) {
    EmptyFolderReport report;
    report.roots = roots;
    Walk walk(max_depth, &report);
    for (const std::string& root : roots) {
        if (platform.files().kind(root) != FileKind::folder)
            continue;
        if (!walk.count_visit())
            return report;  // full: returned in the order found
        auto cursor = platform.files().open_cursor(root);
        if (cursor)
            walk.walk(**cursor, root);
        if (walk.full())
            return report;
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

// Why `path` may not be deleted: it must lie strictly inside one of the roots, and no folder on
// its way from the drive's root, the path itself included, may be a link or junction; the path
// the file system itself names for it must lie inside the roots too.
std::optional<std::string> refusal(platform::Platform& platform, const std::string& path,
                                   const std::vector<std::string>& roots) {
    auto strictly_inside = [&](const std::string& candidate) {
        const std::string normal = normalized_path(candidate);
        return !normal.empty() && std::any_of(roots.begin(), roots.end(), [&](const auto& r) {
            const std::string base = normalized_path(r);
            return !base.empty() && path_within(normal, base) && !path_within(base, normal);
        });
    };
    if (!strictly_inside(path))
        return "不在扫描范围内，已拒绝";
    auto walked = platform.files().walk_path(path);
    if (!walked)
        return walked.error().text;
    if (!walked->link.empty())
        return "路径经过链接或交接点（" + walked->link + "），已拒绝";
    if (!strictly_inside(walked->path))
        return "不在扫描范围内，已拒绝";
    return std::nullopt;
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
        if (auto refused = refusal(platform, path, roots)) {
            errors.push_back(path + ": " + *refused);
            continue;
        }
        if (!folder_is_empty(platform, path))
            continue;  // received a file since the scan
        // Looked at again right before the removal: what stands there now is what goes.
        platform::Status removed = platform::ok_status();
        if (auto refused = refusal(platform, path, roots))
            removed = platform::SysError{platform::win_error::access_denied, *refused};
        else
            removed = platform.files().remove_empty_folder(path);
        if (removed)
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
