// The junk cleanup engine: the 36 categories of disposable files, where each lives on this
// machine, measuring and cleaning them. Safe by design: a location that is, or contains, a folder
// the user or Windows cannot lose is never measured or cleaned, a location that is a link is
// never followed, and links found inside are removed as links.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace pellucor::core {

inline constexpr std::array<const char*, 5> CLEANUP_GROUP_ORDER = {"系统", "浏览器", "游戏", "办公",
                                                                   "国内"};

// One row of the category table.
struct CleanupCategoryRow {
    const char* key;
    const char* name;
    const char* group;
    const char* description;
    bool selected;  // ticked by default
};

// The 36 categories in table order (also the order of scan results).
const std::vector<CleanupCategoryRow>& CLEANUP_CATEGORIES();

struct CleanupCategory {
    std::string key;
    std::string name;
    std::string description;
    std::uint64_t size_bytes = 0;
    std::uint64_t file_count = 0;
    bool selected = true;
    std::string group = "系统";
    // Why the category was not measured (a location that must never be cleaned); empty when
    // it was.
    std::string skipped;
};

struct CleanupResult {
    std::uint64_t freed_bytes = 0;
    std::uint64_t cleaned_files = 0;
    // "{key}: {text}" per category that failed, as a recycle bin that could not be emptied.
    std::vector<std::string> errors;
    // Freed bytes per category, in cleaning order.
    std::vector<std::pair<std::string, std::uint64_t>> category_results;
    // Files left because they were in use or denied, per category that left any, in cleaning
    // order.
    std::vector<std::pair<std::string, std::uint64_t>> left_files;
    // "{key}: {reason}" per category left alone because a location must never be cleaned.
    std::vector<std::string> skipped;
};

struct Measure {
    std::uint64_t bytes = 0;
    std::uint64_t files = 0;
    std::uint64_t left = 0;  // files a cleaning had to leave: in use or denied
};

// A category's locations on this machine: those it may clean, and those it refused (with the
// reason) because they are, or contain, a folder that must never be cleaned.
struct CategoryLocations {
    std::vector<std::string> locations;
    std::vector<std::string> refused;
    // Other categories' locations that lie inside these: they belong to those categories
    // alone, so this one neither measures nor cleans them.
    std::vector<std::string> others_inside;
};

std::vector<CleanupCategory> get_cleanup_categories();

// Works a category's locations out afresh from the environment, the registry and the disk.
// A key outside the table has none.
CategoryLocations category_locations(platform::Platform& platform, const std::string& key);

// Bytes and files of one category; a category with refused locations measures (0, 0).
Measure scan_category(platform::Platform& platform, const std::string& key);

// Called before each category is measured with (index, count, key).
using ScanProgress = std::function<void(std::size_t, std::size_t, const std::string&)>;

// The category list with sizes filled, one category after another in table order.
std::vector<CleanupCategory> scan_all_categories(platform::Platform& platform,
                                                 const ScanProgress& progress = {});

// Cleans the categories in the order given; figures count what was really removed.
CleanupResult clean_categories(platform::Platform& platform, const std::vector<std::string>& keys);

// "{files} 个文件正在使用或无权限，已跳过".
std::string left_files_text(std::uint64_t files);

std::string format_size(std::uint64_t bytes);
std::string format_size_mb(std::int64_t bytes);

// The folders that no cleaning may be, or contain (normalised Windows paths).
std::vector<std::string> protected_folders(platform::Platform& platform);

// True when `path` equals `folder` or lies below it (Windows paths, case ignored).
bool path_within(const std::string& path, const std::string& folder);

// "C:/a//b\\..\\c\\" -> "C:\\a\\c"; a drive root keeps its backslash ("C:\\"). Empty for a
// path that is not an absolute drive path.
std::string normalized_path(const std::string& windows_path);

// "folder\\name", with one backslash between them whether or not the folder ends with one.
std::string join_windows_path(const std::string& folder, const std::string& name);

}  // namespace pellucor::core
