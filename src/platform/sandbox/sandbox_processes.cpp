/*
 * Lists, trims and ends the processes held in the machine state. Listing works on a copy of them,
 * while trimming and ending go through `change_process`, which finds the target and applies the
 * refusals they share before the actual edit runs. Edits are journalled in the same change that
 * makes them.
 */
#include "platform/sandbox/sandbox_processes.h"

#include <algorithm>

namespace pellucor::sandbox {

using json = nlohmann::ordered_json;
using platform::Result;
using platform::Status;
namespace win_error = platform::win_error;

Result<std::vector<platform::ProcessEntry>> SandboxProcesses::list() {
    auto processes = core_.read([](const MachineState& m) { return m.processes; });
    // Guards `listed_before_`, which belongs to this object and not to the machine.
    std::lock_guard lock(mutex_);
    std::vector<platform::ProcessEntry> entries;
    std::set<std::uint32_t> seen;
    for (const ProcessState& p : processes) {
        // The first listing shows 0.0 for a process at 12.5 percent, the second shows 12.5.
        const double share = listed_before_.contains(p.pid) ? p.cpu_percent : 0.0;
        entries.push_back({p.pid, p.name, share, p.rss});
        seen.insert(p.pid);
    }
    // Replaced rather than merged, so a pid missing from one listing starts at 0.0 again when it
    // returns.
    listed_before_ = std::move(seen);
    return entries;
}

namespace {

// Runs `change_fn` on the process with this pid; an unknown pid gives `invalid_parameter` and a
// protected process `access_denied`. The iterator it passes is good only inside the change.
template <class F>
Status change_process(SandboxCore& core, std::uint32_t pid, F&& change_fn) {
    return core.change([&](MachineState& m, ChangeLog& log) -> Status {
        const auto it = std::find_if(m.processes.begin(), m.processes.end(),
                                     [pid](const ProcessState& p) { return p.pid == pid; });
        if (it == m.processes.end())
            return core.error(win_error::invalid_parameter);
        if (it->protected_process)
            return core.error(win_error::access_denied);
        return change_fn(m, it, log);
    });
}

}  // namespace

Status SandboxProcesses::trim_working_set(std::uint32_t pid) {
    return change_process(core_, pid, [pid](MachineState&, auto it, ChangeLog& log) {
        // Repeated trims go on shrinking it: 200 MB becomes 20, then 2.
        it->rss /= 10;  // a trimmed process keeps only what it touches again soon
        log.record({{"op", "process.trim"}, {"pid", pid}});
        return platform::ok_status();
    });
}

Status SandboxProcesses::terminate(std::uint32_t pid, std::chrono::milliseconds wait) {
    // Tells the two successful outcomes of the change apart: process ended, or request ignored.
    bool ignored = false;
    Status ended = change_process(core_, pid, [&](MachineState& m, auto it, ChangeLog& log) {
        if (it->ignores_termination) {
            ignored = true;
            log.record({{"op", "process.terminate_ignored"}, {"pid", it->pid}});
            return platform::ok_status();
        }
        // Recorded before the erase, which invalidates `it`.
        log.record({{"op", "process.terminate"}, {"pid", it->pid}, {"name", it->name}});
        m.processes.erase(it);
        return platform::ok_status();
    });
    if (!ignored)
        return ended;
    // The wait runs out on the virtual clock.
    core_.clock().advance(std::chrono::duration<double>(wait).count());
    return core_.error(win_error::timeout);
}

}  // namespace pellucor::sandbox
