// Facts and figures of the PC as typed records: summary, snapshot, drives and the busiest
// processes, and a plain-text report of them all. Failures of the metrics facility reach the
// caller as MetricsError.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "platform/platform.h"

namespace pellucor {

// A figure the metrics facility could not give; the text is the system's.
class MetricsError : public std::runtime_error {
public:
    explicit MetricsError(const platform::SysError& error);
};

// The value of a metrics reading, or MetricsError.
template <class T>
T metric(platform::Result<T> result) {
    if (!result)
        throw MetricsError(result.error());
    return std::move(*result);
}

struct DiskInfo {
    std::string mount;
    std::string fstype;
    double total_gb = 0.0;  // 2 decimals
    double used_gb = 0.0;   // 2 decimals
    double percent = 0.0;   // 1 decimal
};

struct ProcessInfo {
    std::uint32_t pid = 0;
    std::string name;
    double cpu_percent = 0.0;
    double memory_mb = 0.0;  // 1 decimal
};

// A listed local drive with its usage: fixed and removable drives whose usage can be read,
// optical drives left out, in drive letter order.
struct LocalDrive {
    platform::DriveInfo drive;
    platform::DriveUsage usage;
};
std::vector<LocalDrive> local_drives(platform::Platform& platform);

double round_to(double value, int decimals);
// "1 天 1 小时 1 分钟", "1 小时 0 分钟", "0 分钟".
std::string uptime_text(double seconds);
// A Unix time as "YYYY-MM-DD HH:MM:SS" (`separator` between date and time) in the zone that is
// `utc_offset_minutes` ahead of UTC.
std::string time_text(double unix_seconds, int utc_offset_minutes, char separator = ' ');
// The same in the machine's local time (the platform's clock gives the zone).
std::string local_time_text(platform::Platform& platform, double unix_seconds,
                            char separator = ' ');
// The machine's wall time (the platform's clock): for what the program shows or stamps.
double wall_now(platform::Platform& platform);
// This process's wall time with fractions of a second: only for the intervals between two
// live readings (transfer rates).
double unix_now();

struct SystemSnapshot {
    double cpu_percent = 0.0;
    double memory_percent = 0.0;
    double memory_used_gb = 0.0;   // 2 decimals
    double memory_total_gb = 0.0;  // 2 decimals
    double disk_read_mb_s = 0.0;   // 2 decimals
    double disk_write_mb_s = 0.0;  // 2 decimals
    std::string boot_time;         // "YYYY-MM-DD HH:MM:SS"
    std::string uptime;
};

struct SystemSummary {
    std::string hostname;
    std::string os_name;
    std::string os_version;
    std::string architecture;
    std::string cpu_model;
    int cpu_cores = 0;
    int cpu_threads = 0;
    double memory_total_gb = 0.0;  // 2 decimals
    std::string runtime_version;
};

// Bytes read, bytes written and the time in seconds of one disk counter reading.
using DiskCounterTriple = std::tuple<std::uint64_t, std::uint64_t, double>;

SystemSummary get_system_summary(platform::Platform& platform);

// The processor identifier Windows reports (family, model, stepping, maker), trimmed.
std::string processor_identifier(platform::Platform& platform);
// The processor's name: ProcessorNameString of the first processor, trimmed; when that cannot
// be read or is blank, the processor identifier; empty when neither is known.
std::string processor_name(platform::Platform& platform);
// The summary's `cpu_model`, which the power plans also show: the name, or "未知".
std::string cpu_model(platform::Platform& platform);
std::pair<SystemSnapshot, DiskCounterTriple> get_system_snapshot(
    platform::Platform& platform, const std::optional<DiskCounterTriple>& prev_disk = std::nullopt);
// The summary, a snapshot, the drives and the busiest processes as text.
std::string build_system_report(platform::Platform& platform);

std::vector<DiskInfo> get_disks(platform::Platform& platform);
std::vector<ProcessInfo> get_top_processes(platform::Platform& platform, std::size_t limit = 8);

}  // namespace pellucor
