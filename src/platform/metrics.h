// Live figures of the machine: processor, memory, drives, disk and network counters,
// interfaces, sockets, boot time and temperatures. Readings never sleep: rates and loads are
// measured against the previous reading.
// Used by system information, the dashboard, the power plan engine and network diagnostics.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace pellucor::platform {

struct MemoryInfo {
    std::uint64_t total = 0;
    std::uint64_t available = 0;
    std::uint64_t used = 0;
};

struct DriveInfo {
    std::string mount;   // drive root, "C:\\"
    std::string fstype;  // "NTFS", ...
    std::uint64_t total = 0;
    std::uint64_t used = 0;
    std::uint64_t free = 0;
};

struct DiskCounters {
    std::uint64_t read_bytes = 0;
    std::uint64_t write_bytes = 0;
};

struct NetCounters {
    std::uint64_t bytes_sent = 0;
    std::uint64_t bytes_recv = 0;
};

struct NetInterface {
    std::string name;
    std::vector<std::string> ipv4;
    std::vector<std::string> ipv6;
    std::string mac;
    bool up = false;
    std::uint64_t speed_mbps = 0;  // 0 when unknown
};

class Metrics {
public:
    virtual ~Metrics() = default;

    // Load in percent over all cores since the previous call (0.0 on the first call).
    virtual Result<double> cpu_percent() = 0;
    virtual Result<double> cpu_freq_mhz() = 0;
    virtual Result<int> physical_cores() = 0;
    virtual Result<int> logical_cores() = 0;
    virtual Result<MemoryInfo> memory() = 0;
    virtual Result<std::vector<DriveInfo>> drives() = 0;
    virtual Result<DiskCounters> disk_counters() = 0;
    virtual Result<NetCounters> net_counters() = 0;
    virtual Result<std::vector<NetInterface>> interfaces() = 0;
    virtual Result<int> socket_count() = 0;
    // Seconds since the Unix epoch at which the machine booted.
    virtual Result<double> boot_time() = 0;
    // Processor temperature in degrees Celsius, when a sensor can be read.
    virtual std::optional<double> cpu_temperature() = 0;
};

}  // namespace pellucor::platform
