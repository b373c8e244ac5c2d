// Restarting Explorer so shell settings take effect, throttled so a burst of settings causes
// one restart (plus at most one follow-up) instead of many.
#pragma once

#include <mutex>
#include <optional>

#include "core/action_result.h"
#include "platform/platform.h"

namespace pellucor {

// Minimum time between the starts of two restarts, and the wait before a follow-up restart.
inline constexpr double kMinRestartIntervalS = 2.0;

// One unthrottled restart: end every Explorer by force (its outcome is ignored), then start
// Explorer again through cmd without waiting.
ActionResult _do_restart_explorer(platform::Platform& platform);

// The program keeps one restarter for its whole run; any thread may use it.
class ExplorerRestarter {
public:
    explicit ExplorerRestarter(platform::Platform& platform) : platform_(platform) {}

    // Restarts Explorer now, or absorbs the request when a restart began less than the
    // interval ago. A request that arrives while a restart runs makes the running thread
    // restart once more after the interval. (true, "") unless a program could not start.
    ActionResult restart_explorer();
    void request_explorer_restart() { restart_explorer(); }

private:
    platform::Platform& platform_;
    std::mutex _lock;
    // Empty until the first restart, so the first request is never throttled whatever the
    // monotonic clock reads.
    std::optional<double> _last_restart_at;
    bool _restart_pending = false;
    bool _restart_in_progress = false;
};

}  // namespace pellucor
