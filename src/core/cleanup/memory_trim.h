// The memory trim ("深度内存清理"): empties the working set of every process it may open, then
// ends a short fixed list of redundant background programs.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace pellucor::core {

// Compared in lower case on both sides.
inline constexpr std::array<const char*, 6> REDUNDANT_PROCESSES = {
    "GameBar.exe",  "GameBarFTServer.exe", "YourPhone.exe", "PhoneExperienceHost.exe",
    "SkypeApp.exe", "Cortana.exe"};

struct MemoryCleanResult {
    std::vector<std::string> messages;
    std::vector<std::string> errors;  // the trim adds none
    std::uint64_t trimmed_processes = 0;
    std::uint64_t terminated_processes = 0;
    bool ok() const { return errors.empty(); }
};

// Called with (true, line) for every line added to messages, as it is added.
using MemoryProgress = std::function<void(bool, const std::string&)>;

// `own_pid` is this program's process id: it is never ended.
MemoryCleanResult deep_memory_clean(platform::Platform& platform, bool terminate_redundant = true,
                                    const MemoryProgress& on_progress = {},
                                    std::uint32_t own_pid = 0);

}  // namespace pellucor::core
