#include "platform/sandbox/sandbox_shell.h"

namespace pellucor::sandbox {

using json = nlohmann::ordered_json;
using platform::Result;
using platform::Status;
namespace win_error = platform::win_error;

bool SandboxShell::is_admin() {
    return core_.admin();
}

bool SandboxShell::request_elevated_restart(const std::string& parameters) {
    // No elevation prompt exists here; the request is recorded and counts as declined.
    core_.change([&](MachineState&, ChangeLog& log) -> Status {
        log.record({{"op", "shell.runas"}, {"parameters", parameters}});
        return platform::ok_status();
    });
    return false;
}

Status SandboxShell::open(const std::string& target) {
    return core_.change([&](MachineState&, ChangeLog& log) -> Status {
        log.record({{"op", "shell.open"}, {"target", target}});
        return platform::ok_status();
    });
}

Status SandboxShell::start_detached(const std::vector<std::string>& argv,
                                    const std::string& /*working_folder*/,
                                    std::uint32_t /*flags*/) {
    return commands_.spawn(argv);
}

Result<platform::RecycleBinInfo> SandboxShell::recycle_bin() {
    return core_.read([](const MachineState& m) {
        platform::RecycleBinInfo info;
        if (!m.extras.contains("recycle_bin"))
            return info;
        for (const json& item : m.extras["recycle_bin"]) {
            ++info.items;
            info.bytes += item.value("size", std::uint64_t{0});
        }
        return info;
    });
}

// Items another program holds open ("locked") stay in the bin while the rest goes, and the call
// then fails as Windows' does when it could not delete everything.
Status SandboxShell::empty_recycle_bin() {
    bool held = false;
    Status emptied = core_.change([&](MachineState& m, ChangeLog& log) -> Status {
        json kept = json::array();
        if (m.extras.contains("recycle_bin")) {
            for (const json& item : m.extras["recycle_bin"]) {
                if (item.value("locked", false))
                    kept.push_back(item);
            }
        }
        held = !kept.empty();
        m.extras["recycle_bin"] = std::move(kept);
        log.record({{"op", "recycle_bin.empty"}});
        return platform::ok_status();
    });
    if (emptied && held)
        return core_.error(win_error::sharing_violation);
    return emptied;
}

}  // namespace pellucor::sandbox
