/*
 * Reads the platform's metrics, registry and clock, and turns them into rounded records and
 * display text. Required readings pass through metric(), which throws MetricsError, while a drive
 * whose usage cannot be read is just left out. get_system_snapshot keeps no state: it returns its
 * disk counters with their time, and the caller passes them back to get rates. build_system_report
 * calls the record functions in turn and joins their results, so an error thrown by one of them
 * ends the whole report.
 */
#include "core/diagnostics/system.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

#include "core/text.h"
#include "core/tweaks/optimize.h"
#include "core/tweaks/registry_query.h"

namespace pellucor {

// The text is formatted once here and held by runtime_error, so what() needs nothing from the
// original error later.
MetricsError::MetricsError(const platform::SysError& error)
    : std::runtime_error(format_win_error(error)) {}

std::vector<LocalDrive> local_drives(platform::Platform& platform) {
    std::vector<LocalDrive> listed;
    // Failing to list the drives throws, unlike a single drive's failure below, which only skips
    // that drive.
    for (const platform::DriveInfo& drive : metric(platform.metrics().drives())) {
        // Optical drives are recognised by the word in their options and skipped before their
        // usage is asked for.
        if (drive.options.find("cdrom") != std::string::npos)
            continue;
        auto usage = platform.metrics().drive_usage(drive.mount);
        if (!usage)
            continue;  // not ready, no permission: the other drives still count
        listed.push_back({drive, *usage});
    }
    return listed;
}

// Scales, rounds to a whole number and scales back; halves go away from zero, so 2.25 with one
// decimal becomes 2.3.
double round_to(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

std::string uptime_text(double seconds) {
    // A negative span, possible when the clock is behind the boot time, counts as zero; fractions
    // of a second are cut off.
    const auto whole = static_cast<long long>(std::max(seconds, 0.0));
    const long long days = whole / 86400;
    const long long hours = whole % 86400 / 3600;
    const long long minutes = whole % 3600 / 60;
    std::string text;
    // Days and hours appear only when above zero, independently of each other, while minutes are
    // always written: 86460 seconds give one day and one minute with no hours between.
    if (days > 0)
        text += std::to_string(days) + " 天 ";
    if (hours > 0)
        text += std::to_string(hours) + " 小时 ";
    return text + std::to_string(minutes) + " 分钟";
}

std::string time_text(double unix_seconds, int utc_offset_minutes, char separator) {
    // Days and seconds of the local day, then the civil date (Howard Hinnant's algorithm).
    const auto local =
        static_cast<std::int64_t>(std::floor(unix_seconds)) + std::int64_t{utc_offset_minutes} * 60;
    // Division rounds toward zero in C++, so times before 1970 need the shift to round down. A
    // local value of -1 gives day -1 and second 86399 of that day, which is 23:59:59.
    const std::int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    const std::int64_t in_day = local - days * 86400;
    // Counts days from 1 March of year 0 instead of 1 January 1970. With years starting in March
    // the leap day comes last and does not disturb the month arithmetic.
    const std::int64_t z = days + 719468;
    // An era is 400 years, or 146097 days, after which the calendar repeats; the adjustment again
    // rounds down for negative values.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // The corrections take out the leap days so that dividing by 365 gives the year of the era, 0
    // to 399. For 1 January 1970, z is 719468, era 4, doe 135080 and yoe 369.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0 to February as 11. Continuing the example, doy is 306 and mp is
    // 10, which gives day 1 and month 1.
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year that began before them, so they need one
    // more: 369 + 1600 + 1 = 1970.
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    // Works for 0 to 99 only, which covers months, days, hours, minutes and seconds.
    auto two = [](std::int64_t n) {
        return std::string(1, static_cast<char>('0' + n / 10)) + static_cast<char>('0' + n % 10);
    };
    std::string text = std::to_string(year);
    // Pads short years with zeros to four digits; longer ones stay as they are.
    text.insert(0, text.size() < 4 ? 4 - text.size() : 0, '0');
    text += "-" + two(month) + "-" + two(day) + separator + two(in_day / 3600) + ":" +
            two(in_day % 3600 / 60) + ":" + two(in_day % 60);
    return text;
}

std::string local_time_text(platform::Platform& platform, double unix_seconds, char separator) {
    return time_text(unix_seconds, platform.clock().local_utc_offset_minutes(), separator);
}

double wall_now(platform::Platform& platform) {
    return static_cast<double>(platform.clock().unix_time_seconds());
}

double unix_now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string processor_identifier(platform::Platform& platform) {
    return text::trimmed(platform.environment().get("PROCESSOR_IDENTIFIER").value_or(""));
}

std::string processor_name(platform::Platform& platform) {
    const auto name =
        read_registry_value(platform, "HKLM\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                            "ProcessorNameString");
    // The text is used only when the value has a string type; any other type, or a blank text,
    // falls through to the identifier.
    if (name &&
        (name->type == platform::RegType::sz || name->type == platform::RegType::expand_sz)) {
        std::string trimmed = text::trimmed(name->text);
        if (!trimmed.empty())
            return trimmed;
    }
    return processor_identifier(platform);
}

std::string cpu_model(platform::Platform& platform) {
    std::string name = processor_name(platform);
    return name.empty() ? "未知" : name;
}

SystemSummary get_system_summary(platform::Platform& platform) {
    const platform::OsVersion os = platform.environment().os_version();
    // Total memory and both core counts are required here: if one cannot be read, the whole
    // summary throws.
    const platform::MemoryInfo memory = metric(platform.metrics().memory());
    return {platform.environment().host_name(),
            os.system,
            os.version,
            os.machine,
            cpu_model(platform),
            metric(platform.metrics().physical_cores()),
            metric(platform.metrics().logical_cores()),
            round_to(static_cast<double>(memory.total) / 1073741824.0, 2),
            std::string("C++ ") + std::to_string(__cplusplus)};
}

std::pair<SystemSnapshot, DiskCounterTriple> get_system_snapshot(
    platform::Platform& platform, const std::optional<DiskCounterTriple>& prev_disk) {
    auto& metrics = platform.metrics();
    const platform::MemoryInfo memory = metric(metrics.memory());
    const double boot = metric(metrics.boot_time());
    // Unlike memory and boot time, the disk counters may fail without throwing; both rates are
    // then 0.
    const auto counters = metrics.disk_counters();
    const double now = unix_now();
    const DiskCounterTriple triple =
        counters ? DiskCounterTriple{counters->read_bytes, counters->write_bytes, now}
                 : DiskCounterTriple{0, 0, now};
    double read = 0.0;
    double write = 0.0;
    if (prev_disk && counters) {
        const auto& [read_before, write_before, then] = *prev_disk;
        const double elapsed = now - then;
        if (elapsed > 0) {
            // Converting to double before subtracting lets a counter that went backwards give a
            // negative rate instead of a wrapped one; std::max below turns it into 0.
            read = (static_cast<double>(counters->read_bytes) - read_before) / elapsed / 1048576.0;
            write =
                (static_cast<double>(counters->write_bytes) - write_before) / elapsed / 1048576.0;
        }
    }
    // The result is kept unchecked here and goes through metric() while the record is built, so an
    // unreadable load throws.
    const auto load = metrics.cpu_percent();
    SystemSnapshot s{metric(load),
                     memory.total == 0
                         ? 0.0
                         : round_to(static_cast<double>(memory.used) / memory.total * 100.0, 1),
                     round_to(static_cast<double>(memory.used) / 1073741824.0, 2),
                     round_to(static_cast<double>(memory.total) / 1073741824.0, 2),
                     round_to(std::max(read, 0.0), 2),
                     round_to(std::max(write, 0.0), 2),
                     local_time_text(platform, boot),
                     uptime_text(wall_now(platform) - boot)};
    return {s, triple};
}

namespace {

// Shortest decimal form with at least one digit after the point: 16.0, 12.34, 0.0.
std::string float_text(double value) {
    char text[32];
    // Adds digits until the text reads back as exactly the same double. 12.34 fails as "12.3" and
    // stops at "12.34"; 16 stops at once as "16.0".
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*f", digits, value);
        if (std::stod(text) == value)
            break;
    }
    return text;
}

}  // namespace

std::string build_system_report(platform::Platform& platform) {
    const SystemSummary m = get_system_summary(platform);
    // Called without earlier counters, so the disk rates in the report are 0.0.
    const SystemSnapshot s = get_system_snapshot(platform).first;
    std::string r = "=== 系统摘要 ===\nhostname: " + m.hostname + "\nos_name: " + m.os_name +
                    "\nos_version: " + m.os_version + "\narchitecture: " + m.architecture +
                    "\ncpu_model: " + m.cpu_model + "\ncpu_cores: " + std::to_string(m.cpu_cores) +
                    "\ncpu_threads: " + std::to_string(m.cpu_threads) +
                    "\nmemory_total_gb: " + float_text(m.memory_total_gb) +
                    "\nruntime_version: " + m.runtime_version +
                    "\n\n=== 实时快照 ===\ncpu_percent: " + float_text(s.cpu_percent) +
                    "\nmemory_percent: " + float_text(s.memory_percent) +
                    "\nmemory_used_gb: " + float_text(s.memory_used_gb) +
                    "\nmemory_total_gb: " + float_text(s.memory_total_gb) +
                    "\ndisk_read_mb_s: " + float_text(s.disk_read_mb_s) +
                    "\ndisk_write_mb_s: " + float_text(s.disk_write_mb_s) +
                    "\nboot_time: " + s.boot_time + "\nuptime: " + s.uptime + "\n\n=== 磁盘 ===\n";
    for (const DiskInfo& d : get_disks(platform)) {
        r += d.mount + " (" + d.fstype + ") " + float_text(d.used_gb) + "/" +
             float_text(d.total_gb) + " GB (" + float_text(d.percent) + "%)\n";
    }
    r += "\n=== 进程 TOP ===";
    for (const ProcessInfo& p : get_top_processes(platform)) {
        r += "\nPID " + std::to_string(p.pid) + " " + p.name + " CPU " + float_text(p.cpu_percent) +
             "% MEM " + float_text(p.memory_mb) + " MB";
    }
    return r;
}

std::vector<DiskInfo> get_disks(platform::Platform& platform) {
    constexpr double kGiB = 1073741824.0;
    std::vector<DiskInfo> disks;
    for (const LocalDrive& d : local_drives(platform)) {
        // Capping free at total keeps the unsigned subtraction from wrapping; a drive reporting
        // more free than total counts as 0 used.
        const std::uint64_t used = d.usage.total - std::min(d.usage.free, d.usage.total);
        // Computed from the raw bytes, not from the rounded sizes, so rounding happens once.
        const double percent =
            d.usage.total == 0 ? 0.0 : static_cast<double>(used) / d.usage.total * 100.0;
        disks.push_back({d.drive.mount, d.drive.fstype, round_to(d.usage.total / kGiB, 2),
                         round_to(used / kGiB, 2), round_to(percent, 1)});
    }
    return disks;
}

std::vector<ProcessInfo> get_top_processes(platform::Platform& platform, std::size_t limit) {
    std::vector<ProcessInfo> processes;
    // metric() returns the list by value, and the range-based for keeps that temporary alive until
    // the loop ends.
    for (const platform::ProcessEntry& p : metric(platform.processes().list())) {
        processes.push_back({p.pid, p.name.empty() ? "未知" : p.name, p.cpu_percent,
                             round_to(static_cast<double>(p.rss) / 1048576.0, 1)});
    }
    std::stable_sort(processes.begin(), processes.end(), [](const auto& a, const auto& b) {
        // The reversed comparison sorts the highest load first and breaks ties by the larger
        // memory, as already rounded to one decimal; full ties keep the order of the process list.
        return std::tie(a.cpu_percent, a.memory_mb) > std::tie(b.cpu_percent, b.memory_mb);
    });
    // resize() would also grow a shorter list with blank records, hence the check.
    if (processes.size() > limit)
        processes.resize(limit);
    return processes;
}

}  // namespace pellucor
