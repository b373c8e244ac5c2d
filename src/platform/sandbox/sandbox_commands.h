// The sandbox's program-running facilities: hidden console programs, the shell, processes,
// and the facilities the sandbox does not simulate yet (they refuse with error 50).
#pragma once

#include <mutex>
#include <set>

#include "platform/commands.h"
#include "platform/host/host_http.h"
#include "platform/host/host_metrics.h"
#include "platform/http.h"
#include "platform/metrics.h"
#include "platform/processes.h"
#include "platform/sandbox/sandbox_core.h"
#include "platform/shell.h"

namespace pellucor::sandbox {

class SandboxCommands final : public platform::Commands {
public:
    explicit SandboxCommands(SandboxCore& core) : core_(core) {}
    platform::Result<platform::CommandOutput> run(const std::vector<std::string>& argv,
                                                  const platform::RunOptions& options) override;
    platform::Status spawn(const std::vector<std::string>& argv) override;

private:
    SandboxCore& core_;
};

class SandboxShell final : public platform::Shell {
public:
    SandboxShell(SandboxCore& core, SandboxCommands& commands) : core_(core), commands_(commands) {}
    bool is_admin() override;
    bool request_elevated_restart(const std::string& parameters) override;
    platform::Status open(const std::string& target) override;
    platform::Status start_detached(const std::vector<std::string>& argv,
                                    const std::string& working_folder,
                                    std::uint32_t flags) override;
    platform::Result<platform::RecycleBinInfo> recycle_bin() override;
    platform::Status empty_recycle_bin() override;

private:
    SandboxCore& core_;
    SandboxCommands& commands_;
};

// The profile's processes. Each keeps the CPU share its profile gives it; a listing reports it
// for the processes the previous listing saw too (a process listed first shows 0.0).
class SandboxProcesses final : public platform::Processes {
public:
    explicit SandboxProcesses(SandboxCore& core) : core_(core) {}
    platform::Result<std::vector<platform::ProcessEntry>> list() override;
    platform::Status trim_working_set(std::uint32_t pid) override;
    platform::Status terminate(std::uint32_t pid, std::chrono::milliseconds wait) override;

private:
    SandboxCore& core_;
    std::mutex mutex_;
    std::set<std::uint32_t> listed_before_;
};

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

// The simulated PC reaches the real network: requests and look-ups go through the host.
class SandboxHttp final : public platform::Http {
public:
    platform::Result<platform::HttpResponse> get(const std::string& url,
                                                 const std::map<std::string, std::string>& headers,
                                                 std::chrono::milliseconds timeout) override {
        return host_.get(url, headers, timeout);
    }
    platform::Result<std::vector<std::string>> resolve(const std::string& host) override {
        return host_.resolve(host);
    }

private:
    host::HostHttp host_;
};

}  // namespace pellucor::sandbox
