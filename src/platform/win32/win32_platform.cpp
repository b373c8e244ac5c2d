/*
 * Gathers the ten Win32 facilities into one object behind the Platform interface.
 * make_win32_platform() builds them all at once, and callers then reach each through an accessor
 * that returns a reference. The object owns the facilities, so such a reference must not be used
 * after the platform is destroyed.
 */
#include "platform/win32/win32_platform.h"

#include "platform/win32/facilities.h"

namespace pellucor::platform {

namespace {

class Win32Platform final : public Platform {
public:
    Registry& registry() override { return *registry_; }
    Commands& commands() override { return *commands_; }
    Shell& shell() override { return *shell_; }
    Processes& processes() override { return *processes_; }
    Metrics& metrics() override { return *metrics_; }
    Probe& probe() override { return *probe_; }
    Http& http() override { return *http_; }
    Environment& environment() override { return *environment_; }
    Files& files() override { return *files_; }
    Clock& clock() override { return *clock_; }

private:
    // No factory is handed another facility here. Members are built from top to bottom and
    // destroyed in reverse, so the registry facility is the last to go.
    std::unique_ptr<Registry> registry_ = win32::make_registry();
    std::unique_ptr<Commands> commands_ = win32::make_commands();
    std::unique_ptr<Shell> shell_ = win32::make_shell();
    std::unique_ptr<Processes> processes_ = win32::make_processes();
    std::unique_ptr<Metrics> metrics_ = win32::make_metrics();
    std::unique_ptr<Probe> probe_ = win32::make_probe();
    std::unique_ptr<Http> http_ = win32::make_http();
    std::unique_ptr<Environment> environment_ = win32::make_environment();
    std::unique_ptr<Files> files_ = win32::make_files();
    std::unique_ptr<Clock> clock_ = win32::make_clock();
};

}  // namespace

std::unique_ptr<Platform> make_win32_platform() {
    return std::make_unique<Win32Platform>();
}

}  // namespace pellucor::platform
