// Processes and metrics on Windows are not wired to the system yet: every call reports
// error 50 ("not supported") rather than inventing figures.
#include <windows.h>

#include "platform/win32/facilities.h"
#include "platform/win32/win32_support.h"

namespace pellucor::platform::win32 {

namespace {

SysError not_supported() {
    return sys_error(ERROR_NOT_SUPPORTED);
}

class UnavailableProcesses final : public Processes {
public:
    Result<std::vector<ProcessEntry>> list() override { return not_supported(); }
    Status trim_working_set(std::uint32_t) override { return not_supported(); }
    Status terminate(std::uint32_t, std::chrono::milliseconds) override { return not_supported(); }
};

class UnavailableMetrics final : public Metrics {
public:
    Result<double> cpu_percent() override { return not_supported(); }
    Result<double> cpu_freq_mhz() override { return not_supported(); }
    Result<int> physical_cores() override { return not_supported(); }
    Result<int> logical_cores() override { return not_supported(); }
    Result<MemoryInfo> memory() override { return not_supported(); }
    Result<std::vector<DriveInfo>> drives() override { return not_supported(); }
    Result<DiskCounters> disk_counters() override { return not_supported(); }
    Result<NetCounters> net_counters() override { return not_supported(); }
    Result<std::vector<NetInterface>> interfaces() override { return not_supported(); }
    Result<int> socket_count() override { return not_supported(); }
    Result<double> boot_time() override { return not_supported(); }
    std::optional<double> cpu_temperature() override { return std::nullopt; }
};

}  // namespace

std::unique_ptr<Processes> make_processes() {
    return std::make_unique<UnavailableProcesses>();
}
std::unique_ptr<Metrics> make_metrics() {
    return std::make_unique<UnavailableMetrics>();
}

}  // namespace pellucor::platform::win32
