// The sandbox's live figures.
#pragma once

#include "platform/host/host_metrics.h"
#include "platform/metrics.h"
#include "platform/sandbox/sandbox_core.h"

namespace pellucor::sandbox {

// The host's live figures, except those the profile's "metrics" section fixes; drive C:\ is
// the file system that holds the sandbox's drive root.
class SandboxMetrics final : public platform::Metrics {
public:
    explicit SandboxMetrics(SandboxCore& core) : core_(core), host_(core.drive_root()) {}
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
    // The profile's fixed figure `key` (null when the host's live one applies), or error 50
    // when the profile names the figure unavailable.
    platform::Result<nlohmann::ordered_json> fixed(const char* key) const;

    SandboxCore& core_;
    host::HostMetrics host_;
};

}  // namespace pellucor::sandbox
