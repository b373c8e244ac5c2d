// The process list with CPU shares measured since the previous listing, working-set trim and
// termination.
// clang-format off
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>
// clang-format on

#include <map>
#include <mutex>

#include "platform/win32/facilities.h"
#include "platform/win32/win32_support.h"

namespace pellucor::platform::win32 {

namespace {

class Win32Processes final : public Processes {
public:
    Result<std::vector<ProcessEntry>> list() override {
        UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        if (snapshot.get() == INVALID_HANDLE_VALUE)
            return last_error();
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        std::vector<ProcessEntry> listed;
        FILETIME now_time;
        GetSystemTimeAsFileTime(&now_time);
        const std::uint64_t now = filetime_ticks(now_time);
        std::lock_guard lock(mutex_);
        std::map<Key, std::uint64_t> seen;
        for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
             more = Process32NextW(snapshot.get(), &entry)) {
            ProcessEntry p;
            p.pid = entry.th32ProcessID;
            p.name = to_utf8(entry.szExeFile);
            UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, p.pid));
            FILETIME created, exited, kernel, user;
            if (process.get() != nullptr &&
                GetProcessTimes(process.get(), &created, &exited, &kernel, &user)) {
                const Key key{p.pid, filetime_ticks(created)};
                const std::uint64_t cpu = filetime_ticks(kernel) + filetime_ticks(user);
                seen[key] = cpu;
                const auto before = previous_cpu_.find(key);
                if (before != previous_cpu_.end() && now > previous_time_ &&
                    cpu >= before->second) {
                    p.cpu_percent = static_cast<double>(cpu - before->second) /
                                    static_cast<double>(now - previous_time_) * 100.0;
                }
            }
            PROCESS_MEMORY_COUNTERS memory{};
            if (process.get() != nullptr &&
                GetProcessMemoryInfo(process.get(), &memory, sizeof memory)) {
                p.rss = memory.WorkingSetSize;
            }
            listed.push_back(std::move(p));
        }
        previous_cpu_ = std::move(seen);
        previous_time_ = now;
        return listed;
    }

    Status trim_working_set(std::uint32_t pid) override {
        UniqueHandle process(
            OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_SET_QUOTA, FALSE, pid));
        if (process.get() == nullptr)
            return last_error();
        return check(EmptyWorkingSet(process.get()));
    }

    Status terminate(std::uint32_t pid, std::chrono::milliseconds wait) override {
        UniqueHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
        if (process.get() == nullptr)
            return last_error();
        if (!TerminateProcess(process.get(), 1))
            return last_error();
        const DWORD waited = WaitForSingleObject(process.get(), static_cast<DWORD>(wait.count()));
        if (waited == WAIT_TIMEOUT)
            return sys_error(ERROR_TIMEOUT);
        return ok_status();
    }

private:
    // A pid is reused after its process ends; its creation time tells the two apart.
    using Key = std::pair<std::uint32_t, std::uint64_t>;
    std::mutex mutex_;
    std::map<Key, std::uint64_t> previous_cpu_;  // CPU time in 100 ns steps
    std::uint64_t previous_time_ = 0;
};

}  // namespace

std::unique_ptr<Processes> make_processes() {
    return std::make_unique<Win32Processes>();
}

}  // namespace pellucor::platform::win32
