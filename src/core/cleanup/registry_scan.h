// The invalid registry scan: startup entries, uninstall entries and App Paths registrations that
// point at files or folders that no longer exist; cleaning of confirmed findings (each key or
// value exported to a .reg backup first) and the scan history.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/cleanup/history_file.h"
#include "platform/platform.h"

namespace pellucor::core {

inline constexpr std::size_t MAX_INVALID_REGISTRY = 2000;

struct InvalidRegistryItem {
    std::string category;  // "开机启动", "卸载残留" or "应用路径"
    std::string hive;      // "HKCU" or "HKLM"
    std::string key_path;
    std::string value_name;  // "(默认)" for the default value
    std::string value_data;  // at most 240 characters
    std::string reason;

    std::string location() const { return hive + "\\" + key_path; }
};

struct InvalidRegistryReport {
    std::vector<InvalidRegistryItem> items;
    std::uint64_t scanned_values = 0;
    std::size_t count() const { return items.size(); }
};

// Totals: scan_count, total_found, total_scanned_values, total_cleaned; records: found_count,
// scanned_values, cleaned_count.
extern const ScanHistoryShape REGISTRY_SCAN_HISTORY;
using RegistryScanHistory = ScanHistory;

InvalidRegistryReport scan_invalid_registry(platform::Platform& platform);

// Deletes the findings that a fresh check still finds invalid: the item must lie under one of
// the keys the scan walks and its target must still be missing; anything else is refused with an
// error line. Each key or value is exported to a .reg file under the data folder's
// "restore_backups" before it goes. Returns (number cleaned, error lines).
std::pair<std::uint64_t, std::vector<std::string>> clean_invalid_registry_items(
    platform::Platform& platform, const std::vector<InvalidRegistryItem>& items);

RegistryScanHistory load_registry_scan_history(platform::Platform& platform);
void save_registry_scan_history(platform::Platform& platform, const RegistryScanHistory& history);
RegistryScanHistory record_registry_scan(platform::Platform& platform,
                                         const InvalidRegistryReport& report);
RegistryScanHistory record_registry_clean(platform::Platform& platform,
                                          std::uint64_t cleaned_count);

// Whether a value's target is missing (exposed for the tests of the target rules).
bool registry_value_target_missing(platform::Platform& platform, const std::string& value_text,
                                   bool icon);

}  // namespace pellucor::core
