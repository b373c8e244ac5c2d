// Steady time and sleeping. The sandbox runs a virtual clock so tests never really wait.
// Used by the Explorer-restart throttle and every pause or debounce of the engine.
#pragma once

#include <chrono>

namespace pellucor::platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds on a monotonic clock that is never adjusted.
    virtual double steady_seconds() = 0;
    virtual void sleep_for(std::chrono::duration<double> duration) = 0;
};

}  // namespace pellucor::platform
