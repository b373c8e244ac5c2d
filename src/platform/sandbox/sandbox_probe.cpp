/*
 * Answers each latency question from the profile's fixed figures where it gives them, and hands
 * the question to the host's own probe where it doesn't. Every method makes that choice for itself
 * through `fixed`, so one profile may mix fixed and measured figures. The fixed figures follow the
 * virtual clock: counters are computed from its time, and a session moves it forward.
 */
#include "platform/sandbox/sandbox_probe.h"

namespace pellucor::sandbox {

using json = nlohmann::ordered_json;
using platform::Result;

// Null covers a missing section, a missing key and a key set to null alike; callers take each of
// them as "ask the host".
json SandboxProbe::fixed(const char* key) const {
    return core_.read([&](const MachineState& m) -> json {
        if (!m.extras.contains("latency_probe"))
            return nullptr;
        return m.extras["latency_probe"].value(key, json(nullptr));
    });
}

// The samples decide the name: a profile that fixes only "processors" still reports the host's
// name.
std::string SandboxProbe::measured_machine() {
    if (fixed("late_us").is_null())
        return host_.measured_machine();
    const std::string name = core_.read([](const MachineState& m) { return m.name; });
    return "沙盒机器" + (name.empty() ? std::string() : " " + name) + "（配置给出的固定样本）";
}

Result<platform::TimerResolution> SandboxProbe::timer_resolution() {
    const json given = fixed("timer_resolution");
    if (given.is_null())
        return host_.timer_resolution();
    // A figure left out of the section reads as 0.0.
    return platform::TimerResolution{given.value("current_ms", 0.0), given.value("finest_ms", 0.0),
                                     given.value("coarsest_ms", 0.0)};
}

Result<std::vector<platform::ProcessorTimes>> SandboxProbe::processor_times() {
    const json given = fixed("processors");
    if (given.is_null())
        return host_.processor_times();
    // Each processor's counters grow with the virtual clock at the profile's shares.
    const double now = core_.clock().now();
    std::vector<platform::ProcessorTimes> processors;
    for (const json& p : given) {
        // At virtual time 100, an interrupt share of 0.02 gives 2 and 500 interrupts per second
        // give 50000.
        processors.push_back(
            {now, now * p.value("interrupt_share", 0.0), now * p.value("deferred_share", 0.0),
             static_cast<std::uint64_t>(now * p.value("interrupts_per_second", 0.0))});
    }
    return processors;
}

Result<platform::WakeSamples> SandboxProbe::timed_waits(std::chrono::duration<double> length,
                                                        std::chrono::duration<double> wait,
                                                        const platform::ProbeProgress& progress) {
    const json given = fixed("late_us");
    if (given.is_null())
        return host_.timed_waits(length, wait, progress);
    platform::WakeSamples samples;
    samples.method = "沙盒配置的样本";
    // Progress is asked once, before anything happens, so a cancelled session returns no samples
    // and leaves the clock where it was.
    if (progress && !progress(0.0)) {
        samples.cancelled = true;
        return samples;
    }
    samples.late_us = given.get<std::vector<double>>();
    core_.clock().advance(length.count());
    return samples;
}

}  // namespace pellucor::sandbox
