// The sandbox's process list, as its profile describes the running programs.
#pragma once

#include <mutex>
#include <set>

#include "platform/processes.h"
#include "platform/sandbox/sandbox_core.h"

namespace pellucor::sandbox {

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

}  // namespace pellucor::sandbox
