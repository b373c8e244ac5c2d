#include "core/cleanup/memory_trim.h"

#include <algorithm>
#include <chrono>

#include "core/text.h"

namespace pellucor::core {

namespace {

constexpr std::chrono::milliseconds kExitWait{2000};

bool is_redundant(const std::string& name) {
    const std::string folded = text::lower_ascii(name);
    return std::any_of(REDUNDANT_PROCESSES.begin(), REDUNDANT_PROCESSES.end(),
                       [&](const char* r) { return text::lower_ascii(r) == folded; });
}

}  // namespace

MemoryCleanResult deep_memory_clean(platform::Platform& platform, bool terminate_redundant,
                                    const MemoryProgress& on_progress, std::uint32_t own_pid) {
    MemoryCleanResult result;
    auto say = [&](std::string line) {
        result.messages.push_back(line);
        if (on_progress)
            on_progress(true, line);
    };
    platform::Processes& processes = platform.processes();
    if (auto listed = processes.list()) {
        for (const platform::ProcessEntry& p : *listed) {
            // The idle process (id 0) is never trimmed; one that ended or refuses is passed over.
            if (p.pid != 0 && processes.trim_working_set(p.pid))
                ++result.trimmed_processes;
        }
    }
    say("已压缩 " + std::to_string(result.trimmed_processes) + " 个进程工作集，释放闲置内存");
    if (!terminate_redundant)
        return result;
    if (auto listed = processes.list()) {
        for (const platform::ProcessEntry& p : *listed) {
            if (p.pid == 0 || p.name.empty() || p.pid == own_pid || !is_redundant(p.name))
                continue;
            if (processes.terminate(p.pid, kExitWait)) {
                ++result.terminated_processes;
                say("已结束冗余后台：" + p.name);
            }
        }
    }
    return result;
}

}  // namespace pellucor::core
