// The three history files of the per-user data folder (cleanup, registry scan, empty folder
// scan): any bytes read as a history, and a history written back reads back the same.
#include "core/cleanup/cleanup_history.h"
#include "core/cleanup/empty_folders.h"
#include "core/cleanup/registry_scan.h"
#include "core/shell/data_folder.h"
#include "fuzz/fuzz_support.h"

using namespace pellucor;

namespace {

void put(platform::Platform& machine, const char* name, const std::string& bytes) {
    const auto path = core::data_path(machine, name);
    if (!path || !core::ensure_data_folder(machine) || !machine.files().write_file(*path, bytes))
        __builtin_trap();  // the fuzzing machine must be able to hold the file
}

bool same(const core::CleanupHistory& a, const core::CleanupHistory& b) {
    if (a.total_freed_bytes != b.total_freed_bytes || a.records.size() != b.records.size())
        return false;
    for (std::size_t i = 0; i < a.records.size(); ++i) {
        const auto& x = a.records[i];
        const auto& y = b.records[i];
        if (x.time != y.time || x.freed_bytes != y.freed_bytes ||
            x.cleaned_files != y.cleaned_files)
            return false;
    }
    return true;
}

bool same(const core::ScanHistory& a, const core::ScanHistory& b) {
    if (a.totals != b.totals || a.records.size() != b.records.size())
        return false;
    for (std::size_t i = 0; i < a.records.size(); ++i) {
        if (a.records[i].time != b.records[i].time || a.records[i].counts != b.records[i].counts)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& machine = fuzz::echo_platform(data, size);
    const std::string bytes = fuzz::as_text(data, size);

    put(machine, core::CLEANUP_HISTORY_FILE, bytes);
    const core::CleanupHistory cleanup = core::load_cleanup_history(machine);
    if (cleanup.records.size() > core::MAX_CLEANUP_HISTORY)
        __builtin_trap();
    core::save_cleanup_history(machine, cleanup);
    if (!same(core::load_cleanup_history(machine), cleanup))
        __builtin_trap();  // what the program writes it must read back

    for (const core::ScanHistoryShape* shape :
         {&core::REGISTRY_SCAN_HISTORY, &core::EMPTY_FOLDER_SCAN_HISTORY}) {
        put(machine, shape->file_name, bytes);
        const core::ScanHistory history = core::load_scan_history(machine, *shape);
        if (history.records.size() > core::MAX_CLEANUP_HISTORY)
            __builtin_trap();
        core::save_scan_history(machine, *shape, history);
        if (!same(core::load_scan_history(machine, *shape), history))
            __builtin_trap();
    }
    return 0;
}
