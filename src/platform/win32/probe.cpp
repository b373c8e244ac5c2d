// The latency probe on Windows: ntdll's timer resolution and per-processor DPC and interrupt
// figures, and wake-ups of a high-resolution waitable timer (Sleep(1) where the system has
// none) timed with QueryPerformanceCounter.
#include <windows.h>

#include "platform/wait_session.h"
#include "platform/win32/facilities.h"
#include "platform/win32/win32_support.h"

namespace pellucor::platform::win32 {

namespace {

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

using NtQueryTimerResolutionFn = LONG(WINAPI*)(PULONG, PULONG, PULONG);
using NtQuerySystemInformationFn = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);

constexpr ULONG kSystemProcessorPerformanceInformation = 8;
constexpr double kTicksPerSecond = 1e7;  // the 100 ns units of both ntdll calls

// SYSTEM_PROCESSOR_PERFORMANCE_INFORMATION with the fields winternl.h leaves unnamed.
struct ProcessorPerformance {
    LARGE_INTEGER idle_time;
    LARGE_INTEGER kernel_time;  // includes the idle time
    LARGE_INTEGER user_time;
    LARGE_INTEGER dpc_time;
    LARGE_INTEGER interrupt_time;
    ULONG interrupt_count;
};

template <class Fn>
Fn ntdll_function(const char* name) {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(ntdll, name)))
                 : nullptr;
}

SysError ntstatus_error(const char* call, LONG status) {
    char code[16];
    wsprintfA(code, "0x%08lX", static_cast<unsigned long>(status));
    return SysError{win_error::not_supported, std::string(call) + " 失败（" + code + "）"};
}

double seconds(LARGE_INTEGER ticks) {
    return static_cast<double>(ticks.QuadPart) / kTicksPerSecond;
}

double counter_frequency() {
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(frequency.QuadPart);
}

double counter_us() {
    static const double frequency = counter_frequency();
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1e6 / frequency;
}

bool raise_own_thread() {
    return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST) != FALSE;
}

class Win32Probe final : public Probe {
public:
    std::string measured_machine() override { return "本机"; }

    Result<TimerResolution> timer_resolution() override {
        const auto query = ntdll_function<NtQueryTimerResolutionFn>("NtQueryTimerResolution");
        if (!query)
            return sys_error(ERROR_PROC_NOT_FOUND);
        ULONG first = 0, second = 0, current = 0;
        if (const LONG status = query(&first, &second, &current); status < 0)
            return ntstatus_error("NtQueryTimerResolution", status);
        // The first two are the coarsest and finest periods; their order is taken from their
        // sizes rather than trusted.
        const auto ms = [](ULONG ticks) { return static_cast<double>(ticks) / 1e4; };
        return TimerResolution{ms(current), ms(std::min(first, second)),
                               ms(std::max(first, second))};
    }

    Result<std::vector<ProcessorTimes>> processor_times() override {
        const auto query = ntdll_function<NtQuerySystemInformationFn>("NtQuerySystemInformation");
        if (!query)
            return sys_error(ERROR_PROC_NOT_FOUND);
        SYSTEM_INFO system{};
        GetSystemInfo(&system);
        std::vector<ProcessorPerformance> figures(system.dwNumberOfProcessors);
        ULONG written = 0;
        const LONG status =
            query(kSystemProcessorPerformanceInformation, figures.data(),
                  static_cast<ULONG>(figures.size() * sizeof(ProcessorPerformance)), &written);
        if (status < 0)
            return ntstatus_error("NtQuerySystemInformation", status);
        figures.resize(written / sizeof(ProcessorPerformance));
        std::vector<ProcessorTimes> processors;
        for (const ProcessorPerformance& p : figures) {
            processors.push_back({seconds(p.kernel_time) + seconds(p.user_time),
                                  seconds(p.interrupt_time), seconds(p.dpc_time),
                                  std::uint64_t{p.interrupt_count}});
        }
        return processors;
    }

    Result<WakeSamples> timed_waits(std::chrono::duration<double> length,
                                    std::chrono::duration<double> wait,
                                    const ProbeProgress& progress) override {
        const double wait_us = wait.count() * 1e6;
        UniqueHandle timer(CreateWaitableTimerExW(
            nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS));
        if (!timer.get()) {
            const DWORD sleep_ms = std::max<DWORD>(1, static_cast<DWORD>(wait.count() * 1e3));
            return run_wait_session(
                {"Sleep(" + std::to_string(sleep_ms) + ")", raise_own_thread, counter_us,
                 [=] {
                     const double asked = counter_us();
                     Sleep(sleep_ms);
                     return std::max(0.0, counter_us() - asked - wait_us);
                 }},
                length, progress);
        }
        const HANDLE handle = timer.get();
        return run_wait_session(
            {"高精度可等待计时器", raise_own_thread, counter_us,
             [=] {
                 LARGE_INTEGER due{};
                 due.QuadPart = -static_cast<LONGLONG>(wait_us * 10.0);  // relative, 100 ns
                 const double asked = counter_us();
                 if (!SetWaitableTimer(handle, &due, 0, nullptr, nullptr, FALSE))
                     Sleep(1);
                 else
                     WaitForSingleObject(handle, INFINITE);
                 return std::max(0.0, counter_us() - asked - wait_us);
             }},
            length, progress);
    }
};

}  // namespace

std::unique_ptr<Probe> make_probe() {
    return std::make_unique<Win32Probe>();
}

}  // namespace pellucor::platform::win32
