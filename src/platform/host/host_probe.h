// The Linux machine's own latency figures, lent to the sandbox: clock resolutions from
// clock_getres, wake-ups of clock_nanosleep, and irq / softirq time from /proc/stat.
#pragma once

#include <string>

#include "platform/probe.h"

namespace pellucor::host {

class HostProbe final : public platform::Probe {
public:
    std::string measured_machine() override;
    platform::Result<platform::TimerResolution> timer_resolution() override;
    platform::Result<std::vector<platform::ProcessorTimes>> processor_times() override;
    platform::Result<platform::WakeSamples> timed_waits(
        std::chrono::duration<double> length, std::chrono::duration<double> wait,
        const platform::ProbeProgress& progress) override;
};

// The per-processor lines of /proc/stat ("cpu0 ...", not the "cpu" total) with the counts of
// /proc/interrupts added per processor column; `ticks_per_second` is USER_HZ.
std::vector<platform::ProcessorTimes> parse_processor_times(const std::string& proc_stat,
                                                            const std::string& proc_interrupts,
                                                            double ticks_per_second);

}  // namespace pellucor::host
