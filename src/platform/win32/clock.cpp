// Real steady time and real sleeping; the system's wall clock and time zone.
#include <windows.h>

#include <chrono>
#include <thread>

#include "platform/win32/facilities.h"

namespace pellucor::platform::win32 {

namespace {

// Answers four time questions: a steady reading, a sleep, the wall clock and the local offset from
// UTC. Wall-clock conversions count 100 ns ticks from 1601 and shift by one shared constant to
// reach Unix time. The offset at a given instant falls back to the current offset when the instant
// lies before 1970 or a conversion fails. No state is kept between calls, so they need no order.
class SteadyClock final : public Clock {
public:
    double steady_seconds() override {
        const auto since_epoch = std::chrono::steady_clock::now().time_since_epoch();
        return std::chrono::duration<double>(since_epoch).count();
    }

    void sleep_for(std::chrono::duration<double> duration) override {
        std::this_thread::sleep_for(duration);
    }

    std::int64_t unix_time_seconds() override {
        FILETIME now{};
        GetSystemTimeAsFileTime(&now);
        // The high half is widened before the shift, because shifting a 32-bit value by 32 is
        // undefined.
        const std::uint64_t ticks = (std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
        // 116444736010000000 ticks, for example, leave 10000000 after the subtraction, which is
        // second 1.
        return static_cast<std::int64_t>((ticks - kTicksTo1970) / 10000000ull);
    }

    int local_utc_offset_minutes() override {
        TIME_ZONE_INFORMATION zone{};
        const DWORD which = GetTimeZoneInformation(&zone);
        // Bias is UTC minus local time, in minutes.
        LONG bias = zone.Bias;
        // A zone without daylight saving matches no branch and uses Bias alone. With Bias -60 and
        // DaylightBias -60 in summer the sum is -120, returned as 120.
        if (which == TIME_ZONE_ID_STANDARD)
            bias += zone.StandardBias;
        else if (which == TIME_ZONE_ID_DAYLIGHT)
            bias += zone.DaylightBias;
        else if (which == TIME_ZONE_ID_INVALID)
            return 0;
        return static_cast<int>(-bias);
    }

    int local_utc_offset_minutes_at(std::int64_t unix_seconds) override {
        if (unix_seconds < 0)
            return local_utc_offset_minutes();
        const std::uint64_t ticks =
            static_cast<std::uint64_t>(unix_seconds) * 10000000ull + kTicksTo1970;
        const FILETIME utc_file{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
        SYSTEMTIME utc{};
        SYSTEMTIME local{};
        FILETIME local_file{};
        // The zone's rules for that year, daylight saving included.
        if (!FileTimeToSystemTime(&utc_file, &utc) ||
            !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) ||
            !SystemTimeToFileTime(&local, &local_file))
            return local_utc_offset_minutes();
        // The local time is packed as if it were UTC, so its distance from the true ticks is the
        // offset. Whole seconds went in, so SYSTEMTIME's millisecond precision loses nothing.
        const std::uint64_t local_ticks =
            (std::uint64_t{local_file.dwHighDateTime} << 32) | local_file.dwLowDateTime;
        constexpr std::int64_t kTicksPerMinute = 600000000;
        // Signed operands keep zones behind UTC negative instead of wrapping. Two hours ahead is
        // 72000000000 ticks, which gives 120.
        return static_cast<int>(
            (static_cast<std::int64_t>(local_ticks) - static_cast<std::int64_t>(ticks)) /
            kTicksPerMinute);
    }

private:
    static constexpr std::uint64_t kTicksTo1970 = 116444736000000000ull;  // 100 ns since 1601
};

}  // namespace

std::unique_ptr<Clock> make_clock() {
    return std::make_unique<SteadyClock>();
}

}  // namespace pellucor::platform::win32
