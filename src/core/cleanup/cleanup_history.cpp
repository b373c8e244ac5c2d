#include "core/cleanup/cleanup_history.h"

#include "core/cleanup/history_file.h"

namespace pellucor::core {

using json = nlohmann::ordered_json;

CleanupHistory load_cleanup_history(platform::Platform& platform) {
    const json file = _load_history_file(platform, CLEANUP_HISTORY_FILE);
    CleanupHistory history;
    std::uint64_t sum = 0;
    for (const json& record : _history_records(file)) {
        CleanupHistoryEntry entry;
        entry.time = record["time"].get<std::string>();
        entry.freed_bytes =
            static_cast<std::uint64_t>(_parse_int(record.value("freed_bytes", json())));
        entry.cleaned_files =
            static_cast<std::uint64_t>(_parse_int(record.value("cleaned_files", json())));
        sum += entry.freed_bytes;
        history.records.push_back(std::move(entry));
    }
    const json total = file.value("total_freed_bytes", json());
    const bool blank = total.is_null() || (total.is_string() && total.get<std::string>().empty());
    const auto parsed = _parse_int_strict(total);
    history.total_freed_bytes = blank ? 0 : parsed ? static_cast<std::uint64_t>(*parsed) : sum;
    return history;
}

void save_cleanup_history(platform::Platform& platform, const CleanupHistory& history) {
    json records = json::array();
    for (std::size_t i = 0; i < history.records.size() && i < MAX_CLEANUP_HISTORY; ++i) {
        const CleanupHistoryEntry& e = history.records[i];
        records.push_back(
            {{"time", e.time}, {"freed_bytes", e.freed_bytes}, {"cleaned_files", e.cleaned_files}});
    }
    _save_history_file(platform, CLEANUP_HISTORY_FILE,
                       {{"total_freed_bytes", history.total_freed_bytes}, {"records", records}});
}

CleanupHistory record_cleanup_result(platform::Platform& platform, const CleanupResult& result) {
    CleanupHistory history = load_cleanup_history(platform);
    if (result.freed_bytes == 0 && result.cleaned_files == 0)
        return history;
    history.records.insert(history.records.begin(),
                           {history_time_now(platform), result.freed_bytes, result.cleaned_files});
    if (history.records.size() > MAX_CLEANUP_HISTORY)
        history.records.resize(MAX_CLEANUP_HISTORY);
    history.total_freed_bytes += result.freed_bytes;
    save_cleanup_history(platform, history);
    return history;
}

}  // namespace pellucor::core
