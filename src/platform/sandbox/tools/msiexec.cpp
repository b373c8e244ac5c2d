// Windows Installer (msiexec) as the simulated PC runs it: "/i PACKAGE" starts the installation
// of a package on the simulated disks (its window is the user's business from then on), and a
// package that is not there fails with 1619 (ERROR_INSTALL_PACKAGE_OPEN_FAILED). The installer
// shows its messages in a window, so nothing is printed.
#include "platform/sandbox/tools/tools.h"

namespace pellucor::sandbox {

ToolOutput run_msiexec(ToolContext& ctx, const std::vector<std::string>& args) {
    constexpr int kInvalidCommandLine = 1639;
    constexpr int kPackageOpenFailed = 1619;
    std::optional<std::string> package;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (same_name(args[i], "/i") && i + 1 < args.size() && !package) {
            package = args[++i];
        } else if (!same_name(args[i], "/qn") && !same_name(args[i], "/passive") &&
                   !same_name(args[i], "/norestart")) {
            return {kInvalidCommandLine, {}, {}};
        }
    }
    if (!package)
        return {kInvalidCommandLine, {}, {}};
    if (!ctx.read_file(*package))
        return {kPackageOpenFailed, {}, {}};
    const ProcessState installer{ctx.machine.next_pid(), "msiexec.exe", 12ull << 20};
    ctx.machine.processes.push_back(installer);
    ctx.record({{"op", "package.install_start"}, {"package", *package}, {"pid", installer.pid}});
    return {0, {}, {}};
}

}  // namespace pellucor::sandbox
