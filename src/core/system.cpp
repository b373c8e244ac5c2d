#include "core/system.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

#include "core/optimize.h"

namespace pellucor {

MetricsError::MetricsError(const platform::SysError& error)
    : std::runtime_error(format_win_error(error)) {}

std::vector<LocalDrive> local_drives(platform::Platform& platform) {
    std::vector<LocalDrive> listed;
    for (const platform::DriveInfo& drive : metric(platform.metrics().drives())) {
        if (drive.options.find("cdrom") != std::string::npos)
            continue;
        auto usage = platform.metrics().drive_usage(drive.mount);
        if (!usage)
            continue;  // not ready, no permission: the other drives still count
        listed.push_back({drive, *usage});
    }
    return listed;
}

double round_to(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

std::string uptime_text(double seconds) {
    const auto whole = static_cast<long long>(std::max(seconds, 0.0));
    const long long days = whole / 86400;
    const long long hours = whole % 86400 / 3600;
    const long long minutes = whole % 3600 / 60;
    std::string text;
    if (days > 0)
        text += std::to_string(days) + " 天 ";
    if (hours > 0)
        text += std::to_string(hours) + " 小时 ";
    return text + std::to_string(minutes) + " 分钟";
}

std::string local_time_text(double unix_seconds, char separator) {
    const auto t = static_cast<std::time_t>(unix_seconds);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    char text[32];
    const char format[] = {'%', 'Y', '-', '%', 'm', '-', '%', 'd', separator,
                           '%', 'H', ':', '%', 'M', ':', '%', 'S', '\0'};
    std::strftime(text, sizeof text, format, &local);
    return text;
}

double unix_now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::vector<DiskInfo> get_disks(platform::Platform& platform) {
    constexpr double kGiB = 1073741824.0;
    std::vector<DiskInfo> disks;
    for (const LocalDrive& d : local_drives(platform)) {
        const std::uint64_t used = d.usage.total - std::min(d.usage.free, d.usage.total);
        const double percent =
            d.usage.total == 0 ? 0.0 : static_cast<double>(used) / d.usage.total * 100.0;
        disks.push_back({d.drive.mount, d.drive.fstype, round_to(d.usage.total / kGiB, 2),
                         round_to(used / kGiB, 2), round_to(percent, 1)});
    }
    return disks;
}

std::vector<ProcessInfo> get_top_processes(platform::Platform& platform, std::size_t limit) {
    std::vector<ProcessInfo> processes;
    for (const platform::ProcessEntry& p : metric(platform.processes().list())) {
        processes.push_back({p.pid, p.name.empty() ? "未知" : p.name, p.cpu_percent,
                             round_to(static_cast<double>(p.rss) / 1048576.0, 1)});
    }
    std::stable_sort(processes.begin(), processes.end(), [](const auto& a, const auto& b) {
        return std::tie(a.cpu_percent, a.memory_mb) > std::tie(b.cpu_percent, b.memory_mb);
    });
    if (processes.size() > limit)
        processes.resize(limit);
    return processes;
}

}  // namespace pellucor
