// The sandbox's latency probe.
#pragma once

#include <nlohmann/json.hpp>

#include "platform/host/host_probe.h"
#include "platform/probe.h"
#include "platform/sandbox/sandbox_core.h"

namespace pellucor::sandbox {

// Measures the host the sandbox runs on, unless the profile's "latency_probe" section gives
// fixed figures: "timer_resolution" ({"current_ms", "finest_ms", "coarsest_ms"}), "late_us"
// (the samples every session yields, in microseconds; the session then takes no real time,
// only virtual time) and "processors" (per processor "interrupt_share", "deferred_share" and
// "interrupts_per_second" of the virtual time).
class SandboxProbe final : public platform::Probe {
public:
    explicit SandboxProbe(SandboxCore& core) : core_(core) {}
    std::string measured_machine() override;
    platform::Result<platform::TimerResolution> timer_resolution() override;
    platform::Result<std::vector<platform::ProcessorTimes>> processor_times() override;
    platform::Result<platform::WakeSamples> timed_waits(
        std::chrono::duration<double> length, std::chrono::duration<double> wait,
        const platform::ProbeProgress& progress) override;

private:
    // The profile's fixed part `key`, or null when the host's figures apply.
    nlohmann::ordered_json fixed(const char* key) const;

    SandboxCore& core_;
    host::HostProbe host_;
};

}  // namespace pellucor::sandbox
