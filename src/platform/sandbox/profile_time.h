// Times as a sandbox profile writes them: "2026-12-15T12:00:00Z" (UTC) or, without the "Z",
// the machine's local time. Read by the profile check and the event log query.
#pragma once

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

namespace pellucor::sandbox {

struct ProfileTime {
    std::chrono::sys_seconds at;  // the written fields read as if they were UTC
    bool utc = false;             // written with the "Z"
};

inline std::optional<ProfileTime> parse_profile_time(const std::string& text) {
    using namespace std::chrono;
    const bool utc = text.size() == 20 && text.back() == 'Z';
    if (text.size() != 19 && !utc)
        return std::nullopt;
    for (std::size_t i = 0; i < 19; ++i) {
        const char c = text[i];
        const bool separator = i == 4 || i == 7 || i == 10 || i == 13 || i == 16;
        const char wanted = i == 10 ? 'T' : (i == 13 || i == 16 ? ':' : '-');
        if (separator ? c != wanted : (c < '0' || c > '9'))
            return std::nullopt;
    }
    const auto field = [&](std::size_t at, std::size_t length) {
        return std::stoi(text.substr(at, length));
    };
    const year_month_day date{year{field(0, 4)}, month{static_cast<unsigned>(field(5, 2))},
                              day{static_cast<unsigned>(field(8, 2))}};
    const int h = field(11, 2);
    const int m = field(14, 2);
    const int s = field(17, 2);
    if (!date.ok() || h > 23 || m > 59 || s > 59)
        return std::nullopt;
    return ProfileTime{sys_days{date} + hours{h} + minutes{m} + seconds{s}, utc};
}

// "yyyy-MM-dd HH:mm:ss" of a time point (given in the zone it is to be shown in).
inline std::string format_local_time(std::chrono::sys_seconds at) {
    using namespace std::chrono;
    const sys_days day_start = floor<days>(at);
    const year_month_day date{day_start};
    const hh_mm_ss<seconds> clock{at - day_start};
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

}  // namespace pellucor::sandbox
