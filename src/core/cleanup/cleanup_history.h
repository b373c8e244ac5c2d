// The cleanup history: a running total of bytes freed and the latest cleaning runs, kept in
// "cleanup_history.json" in the per-user data folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/cleanup/cleanup.h"
#include "platform/platform.h"

namespace pellucor::core {

inline constexpr std::size_t MAX_CLEANUP_HISTORY = 50;
inline constexpr const char* CLEANUP_HISTORY_FILE = "cleanup_history.json";

struct CleanupHistoryEntry {
    std::string time;  // local time, "%Y-%m-%d %H:%M:%S"
    std::uint64_t freed_bytes = 0;
    std::uint64_t cleaned_files = 0;
};

struct CleanupHistory {
    std::uint64_t total_freed_bytes = 0;
    std::vector<CleanupHistoryEntry> records;  // newest first
};

// A missing or damaged file reads as an empty history (or one with its readable records).
CleanupHistory load_cleanup_history(platform::Platform& platform);
// Throws std::runtime_error when the file cannot be written.
void save_cleanup_history(platform::Platform& platform, const CleanupHistory& history);
// Records a run that freed or processed anything and returns the history as it now stands.
CleanupHistory record_cleanup_result(platform::Platform& platform, const CleanupResult& result);

}  // namespace pellucor::core
