#include "core/tweaks/shell_refresh.h"

#include <chrono>

#include "core/tweaks/optimize.h"

namespace pellucor {

ActionResult _do_restart_explorer(platform::Platform& platform) {
    // A machine without a running Explorer is no failure: taskkill's exit code is ignored.
    auto killed = platform.commands().run({"taskkill", "/F", "/IM", "explorer.exe"});
    if (!killed)
        return {false, format_win_error(killed.error())};
    auto started = platform.commands().spawn({"cmd", "/c", "explorer.exe"});
    if (!started)
        return {false, format_win_error(started.error())};
    return {true, ""};
}

ActionResult ExplorerRestarter::restart_explorer() {
    platform::Clock& clock = platform_.clock();
    {
        std::lock_guard guard(_lock);
        const double now = clock.steady_seconds();
        if (_restart_in_progress) {
            _restart_pending = true;
            return {true, ""};
        }
        if (_last_restart_at && now - *_last_restart_at < kMinRestartIntervalS) {
            return {true, ""};
        }
        _restart_in_progress = true;
        _restart_pending = false;
        _last_restart_at = now;
    }
    const ActionResult result = _do_restart_explorer(platform_);
    bool follow_up = false;
    {
        std::lock_guard guard(_lock);
        _restart_in_progress = false;
        follow_up = _restart_pending;
        _restart_pending = false;
    }
    if (follow_up) {
        clock.sleep_for(std::chrono::duration<double>(kMinRestartIntervalS));
        {
            std::lock_guard guard(_lock);
            _last_restart_at = clock.steady_seconds();
        }
        _do_restart_explorer(platform_);
    }
    return result;
}

}  // namespace pellucor
