// The empty folder scan: walks a few user folders, lists the folders that hold no files at any
// depth, deletes those the user confirms (only inside the scanned roots, never a root, never
// through a link) and keeps a history of scans and deletions.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/cleanup/history_file.h"
#include "platform/platform.h"

namespace pellucor::core {

inline constexpr std::size_t MAX_EMPTY_FOLDERS = 5000;
inline constexpr int MAX_SCAN_DEPTH = 8;

struct EmptyFolderItem {
    std::string path;
};

struct EmptyFolderReport {
    std::vector<EmptyFolderItem> folders;
    std::uint64_t scanned_dirs = 0;
    std::vector<std::string> roots;
    std::size_t count() const { return folders.size(); }
};

// Totals: scan_count, total_found, total_scanned_dirs, total_deleted; records: found_count,
// scanned_dirs, deleted_count.
extern const ScanHistoryShape EMPTY_FOLDER_SCAN_HISTORY;
using EmptyFolderScanHistory = ScanHistory;

// The home folder's Downloads, Documents and Desktop, %LOCALAPPDATA%\Temp and %APPDATA%, each
// when it is an existing folder; the home folder alone when none is.
std::vector<std::string> default_empty_folder_roots(platform::Platform& platform);

// Whether a folder holds no file at any depth (links are ignored, an unreadable folder is not
// empty).
bool folder_is_empty(platform::Platform& platform, const std::string& folder);

EmptyFolderReport scan_empty_folders(platform::Platform& platform,
                                     const std::vector<std::string>& roots,
                                     int max_depth = MAX_SCAN_DEPTH);
EmptyFolderReport scan_empty_folders(platform::Platform& platform);

// Deletes the given folders, longest path first, each only when it lies strictly inside one of
// `roots` without passing through a link and is still an empty folder. Returns (number
// deleted, error lines).
std::pair<std::uint64_t, std::vector<std::string>> delete_empty_folders(
    platform::Platform& platform, const std::vector<std::string>& paths,
    const std::vector<std::string>& roots);
std::pair<std::uint64_t, std::vector<std::string>> delete_empty_folders(
    platform::Platform& platform, const std::vector<std::string>& paths);

EmptyFolderScanHistory load_empty_folder_scan_history(platform::Platform& platform);
void save_empty_folder_scan_history(platform::Platform& platform,
                                    const EmptyFolderScanHistory& history);
EmptyFolderScanHistory record_empty_folder_scan(platform::Platform& platform,
                                                const EmptyFolderReport& report);
EmptyFolderScanHistory record_empty_folder_delete(platform::Platform& platform,
                                                  std::uint64_t deleted_count);

}  // namespace pellucor::core
