// The running processes: listing with CPU shares, working-set trim and termination.
// Used by the memory trim, the busiest-process list of the feature bridge and the dashboard.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"

namespace pellucor::platform {

struct ProcessEntry {
    std::uint32_t pid = 0;
    std::string name;
    double cpu_percent = 0.0;  // share of one core since the previous listing, 0 on the first
    std::uint64_t rss = 0;     // resident set (working set) in bytes
};

class Processes {
public:
    virtual ~Processes() = default;

    virtual Result<std::vector<ProcessEntry>> list() = 0;
    // Asks the system to trim the process's working set (EmptyWorkingSet).
    virtual Status trim_working_set(std::uint32_t pid) = 0;
    // Terminates the process and waits up to `wait` for it to be gone.
    virtual Status terminate(std::uint32_t pid, std::chrono::milliseconds wait) = 0;
};

}  // namespace pellucor::platform
