// The mechanics the three history files share (cleanup, registry scan, empty-folder scan): one
// JSON object in the per-user data folder, read tolerantly and written by atomic replace, so a
// crash mid-write leaves the old file or the new one, never a broken one.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace pellucor::core {

inline constexpr std::size_t MAX_SCAN_HISTORY = 50;

// The file's object; an empty object when it is missing, unreadable, not JSON (a byte-order
// mark included) or not an object at the top.
nlohmann::ordered_json _load_history_file(platform::Platform& platform, const std::string& name);

// Replaces the file `name` in the data folder (created with its parents) by `object` written as
// UTF-8 with two-space indentation and CR LF line breaks, without a final line break.
// Throws std::runtime_error with the system's text when it cannot.
void _save_history_file(platform::Platform& platform, const std::string& name,
                        const nlohmann::ordered_json& object);

// A number truncated towards zero, or a text holding a whole decimal number; a negative result
// becomes 0; anything else gives `fallback`.
std::int64_t _parse_int(const nlohmann::ordered_json& value, std::int64_t fallback = 0);

// Like _parse_int, but nullopt where _parse_int would give its fallback for unusable input.
std::optional<std::int64_t> _parse_int_strict(const nlohmann::ordered_json& value);

// The "records" elements that are objects with a non-empty trimmed "time", at most the first
// MAX_SCAN_HISTORY, with "time" trimmed.
nlohmann::ordered_json _history_records(const nlohmann::ordered_json& file);

// The machine's current local time as "%Y-%m-%d %H:%M:%S".
std::string history_time_now(platform::Platform& platform);

// The form the two scan histories share: four running totals and records of three counts.
struct ScanHistoryShape {
    const char* file_name;
    std::array<const char*, 4> totals;  // key names, in file order
    std::array<const char*, 3> counts;  // record key names after "time", in file order
};

struct ScanHistoryRecord {
    std::string time;
    std::array<std::uint64_t, 3> counts{};
};

struct ScanHistory {
    std::array<std::uint64_t, 4> totals{};
    std::vector<ScanHistoryRecord> records;  // newest first
};

ScanHistory load_scan_history(platform::Platform& platform, const ScanHistoryShape& shape);
void save_scan_history(platform::Platform& platform, const ScanHistoryShape& shape,
                       const ScanHistory& history);
// Puts `record` first (stamped now), cuts the list to MAX_SCAN_HISTORY, adds `add` to the
// totals and saves.
ScanHistory record_scan_history(platform::Platform& platform, const ScanHistoryShape& shape,
                                const std::array<std::uint64_t, 3>& record,
                                const std::array<std::uint64_t, 4>& add);

}  // namespace pellucor::core
