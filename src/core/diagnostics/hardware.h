// The live snapshot behind the home page's four live cells: processor, memory, disk and network
// rates since the previous reading. The program holds one LiveSnapshot; its previous reading
// is shared by every caller and guarded by a mutex.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace pellucor {

struct Snapshot {
    double timestamp = 0.0;  // seconds since the epoch
    double cpu_percent = 0.0;
    double cpu_freq_mhz = 0.0;
    std::optional<double> cpu_temp_c;
    double ram_used_gb = 0.0;
    double ram_total_gb = 0.0;
    double ram_percent = 0.0;
    double disk_read_mb_s = 0.0;
    double disk_write_mb_s = 0.0;
    double net_sent_mb_s = 0.0;
    double net_recv_mb_s = 0.0;
};

class LiveSnapshot {
public:
    // Takes the first reference reading at once.
    explicit LiveSnapshot(platform::Platform& platform);

    // Rates since the previous call (at least 0.001 s apart), never negative; never waits.
    // Throws MetricsError when memory cannot be read.
    Snapshot read_snapshot();

private:
    platform::Platform& platform_;
    std::mutex mutex_;
    std::optional<platform::DiskCounters> disk_;
    std::optional<platform::NetCounters> net_;
    double time_ = 0.0;  // steady seconds of the previous reading
};

// The first reading of the preferred sensor group ("coretemp", "cpu_thermal", "acpitz",
// "k10temp"), else of the first group; none when there are no sensors.
std::optional<double> cpu_temperature(const std::vector<platform::SensorGroup>& groups);

// "{system} {release} · {processor} · {physical}C/{logical}T".
std::string system_summary(platform::Platform& platform);

}  // namespace pellucor
