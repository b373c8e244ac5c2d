// Steady time and sleeping, wall time and the local time zone. The sandbox runs a virtual clock
// so tests never really wait, and its own wall clock set by the profile.
// Used by the Explorer-restart throttle, every pause or debounce of the engine, and every time
// the engine shows or stamps.
#pragma once

#include <chrono>
#include <cstdint>

namespace pellucor::platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds on a monotonic clock that is never adjusted.
    virtual double steady_seconds() = 0;
    virtual void sleep_for(std::chrono::duration<double> duration) = 0;
    // Wall time: whole seconds since 1970-01-01 00:00:00 UTC.
    virtual std::int64_t unix_time_seconds() = 0;
    // How far local time is ahead of UTC now, in minutes (480 for China Standard Time, -300
    // for US Eastern Standard Time); daylight saving included while it is in effect.
    virtual int local_utc_offset_minutes() = 0;
    // The same at the moment `unix_seconds` by the rules of the machine's zone, so a date of
    // another season gets its own daylight saving.
    virtual int local_utc_offset_minutes_at(std::int64_t unix_seconds) = 0;
};

}  // namespace pellucor::platform
