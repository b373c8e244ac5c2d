// The latency probe: one session of timed 1 ms waits on the machine as it is, with the timer
// resolution and the time each processor spends in interrupts and deferred calls over the
// session. It never raises the timer resolution and changes no priority but that of its own
// waiting thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/measure/measurement.h"
#include "platform/platform.h"

namespace pellucor::measure {

inline constexpr int kDefaultSeconds = 10;
inline constexpr int kMinSeconds = 3;
inline constexpr int kMaxSeconds = 120;
inline constexpr double kWaitMs = 1.0;
inline constexpr const char* kMeasuresOnly =
    "只测量当前状态：不提高计时器精度，除测量线程自身外不改变任何优先级";
inline constexpr const char* kCancelledText = "测量已取消";

// Share of the session done (0..1); returning false cancels it.
using Progress = std::function<bool(double done)>;

struct ProbeOutcome {
    std::optional<Measurement> measurement;  // unsaved: no id or time yet
    std::string error;                       // why there is none
    bool cancelled = false;
};

// The length must be kMinSeconds..kMaxSeconds; anything else is refused with a Chinese text.
ProbeOutcome run_latency_probe(platform::Platform& platform, int seconds, const std::string& label,
                               const Progress& progress = {});

// Facts of the machine the program runs on: system, host name, processors, memory.
json machine_facts(platform::Platform& platform);

}  // namespace pellucor::measure
