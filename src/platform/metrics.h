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

// A drive the system lists by default: fixed, removable and optical drives (network drives,
// RAM disks, drives of unknown type and the floppy drive A: are left out), in letter order.
struct DriveInfo {
    std::string mount;    // drive root, "C:\\"
    std::string fstype;   // "NTFS", ...; empty when the volume cannot be read
    std::string options;  // "rw,fixed", "rw,removable", "ro,cdrom", ...
};

struct DriveUsage {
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
    std::uint64_t packets_sent = 0;
    std::uint64_t packets_recv = 0;
};

// Temperature readings of one sensor group ("coretemp", "k10temp", "acpitz", ...).
struct SensorGroup {
    std::string name;
    std::vector<double> celsius;
};

struct NetInterface {
    std::string name;
    std::vector<std::string> ipv4;
    std::vector<std::string> ipv6;
    std::string mac;
    std::optional<bool> up;        // empty when the system gives no status
    std::uint64_t speed_mbps = 0;  // 0 when unknown
};

class Metrics {
public:
    virtual ~Metrics() = default;

    // Load in percent over all cores since the previous call (since boot on the first call).
    virtual Result<double> cpu_percent() = 0;
    virtual Result<double> cpu_freq_mhz() = 0;
    virtual Result<int> physical_cores() = 0;
    virtual Result<int> logical_cores() = 0;
    virtual Result<MemoryInfo> memory() = 0;
    virtual Result<std::vector<DriveInfo>> drives() = 0;
    // Size and free space of the drive at `mount`; an error for a drive that is not ready.
    virtual Result<DriveUsage> drive_usage(const std::string& mount) = 0;
    virtual Result<DiskCounters> disk_counters() = 0;
    virtual Result<NetCounters> net_counters() = 0;
    virtual Result<std::vector<NetInterface>> interfaces() = 0;
    // Open IPv4 and IPv6 TCP and UDP sockets of the whole system; error 5 when refused.
    virtual Result<int> socket_count() = 0;
    // Seconds since the Unix epoch at which the machine booted.
    virtual Result<double> boot_time() = 0;
    // Temperature sensors by group, in the system's order; empty when there are none (as on
    // Windows).
    virtual std::vector<SensorGroup> temperatures() = 0;
};

}  // namespace pellucor::platform
