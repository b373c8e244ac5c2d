// Measuring how promptly the machine answers: the system timer's resolution, how late short
// timed waits wake up, and the time each processor spends in interrupts and deferred calls.
// It only measures: it never raises the timer resolution, and the only priority it changes is
// that of the thread it makes for its own waits.
// Used by the latency probe of the measurement engine (core/measure).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace pellucor::platform {

// Timer periods in milliseconds; finest ≤ current ≤ coarsest.
struct TimerResolution {
    double current_ms = 0;
    double finest_ms = 0;
    double coarsest_ms = 0;
};

// One processor's time since boot, in seconds. `deferred` is DPC time on Windows and softirq
// time on Linux; `interrupts` is the number of interrupts it has taken, when the system says.
struct ProcessorTimes {
    double total_seconds = 0;
    double interrupt_seconds = 0;
    double deferred_seconds = 0;
    std::optional<std::uint64_t> interrupts;
};

// What a session of timed waits saw.
struct WakeSamples {
    std::vector<double> late_us;   // how late each wake-up came, in microseconds, in order
    std::string method;            // the wait used: "clock_nanosleep", "Sleep(1)", ...
    bool priority_raised = false;  // whether the waiting thread got its higher priority
    double overhead_ns = 0;        // cost of timing and recording one sample
    bool cancelled = false;        // stopped early by the caller
};

// Called about ten times a second from the caller's thread with the share of the session done
// (0..1); returning false ends the session early.
using ProbeProgress = std::function<bool(double done)>;

class Probe {
public:
    virtual ~Probe() = default;

    // Which machine the figures describe, in words for the user ("本机", ...).
    virtual std::string measured_machine() = 0;
    virtual Result<TimerResolution> timer_resolution() = 0;
    // Cumulative figures per processor, in processor order.
    virtual Result<std::vector<ProcessorTimes>> processor_times() = 0;
    // On a thread of its own at the highest normal priority, asks for `wait` again and again
    // for `length` and records how late each wake-up came. Blocks the caller until done,
    // reporting progress through `progress`.
    virtual Result<WakeSamples> timed_waits(std::chrono::duration<double> length,
                                            std::chrono::duration<double> wait,
                                            const ProbeProgress& progress) = 0;
};

}  // namespace pellucor::platform
