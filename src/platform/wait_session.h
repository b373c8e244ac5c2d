// The part of a timed-wait session every backend shares: a thread of its own that waits again
// and again until the session's length has passed or the caller stops it, while the caller's
// thread reports progress.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/probe.h"

namespace pellucor::platform {

// How one backend waits and keeps time.
struct WaitLoop {
    std::string method;
    // Runs first on the waiting thread; true when its priority was raised.
    std::function<bool()> raise_priority;
    // A steady clock in microseconds.
    std::function<double()> now_us;
    // Waits once and says how late it woke, in microseconds.
    std::function<double()> wait_once;
};

WakeSamples run_wait_session(const WaitLoop& loop, std::chrono::duration<double> length,
                             const ProbeProgress& progress);

}  // namespace pellucor::platform
