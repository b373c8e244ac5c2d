// Live figures of the Linux machine the program runs on, from /proc, /sys, statvfs and
// getifaddrs. The sandbox lends them so its dashboard moves for real.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>

#include "platform/metrics.h"

namespace pellucor::host {

// The host's file system that holds `path`: its type name and usage.
platform::Result<platform::DriveUsage> file_system_usage(const std::filesystem::path& path);

class HostMetrics final : public platform::Metrics {
public:
    // `root` is the folder whose file system the host's only drive stands for.
    explicit HostMetrics(std::filesystem::path root) : root_(std::move(root)) {}

    platform::Result<double> cpu_percent() override;
    platform::Result<double> cpu_freq_mhz() override;
    platform::Result<int> physical_cores() override;
    platform::Result<int> logical_cores() override;
    platform::Result<platform::MemoryInfo> memory() override;
    platform::Result<std::vector<platform::DriveInfo>> drives() override;
    platform::Result<platform::DriveUsage> drive_usage(const std::string& mount) override;
    platform::Result<platform::DiskCounters> disk_counters() override;
    platform::Result<platform::NetCounters> net_counters() override;
    platform::Result<std::vector<platform::NetInterface>> interfaces() override;
    platform::Result<int> socket_count() override;
    platform::Result<double> boot_time() override;
    std::vector<platform::SensorGroup> temperatures() override;

private:
    struct CpuTimes {
        std::uint64_t busy = 0;
        std::uint64_t total = 0;
    };
    std::filesystem::path root_;
    std::mutex mutex_;
    std::optional<CpuTimes> previous_;  // the reference point of cpu_percent
};

}  // namespace pellucor::host
