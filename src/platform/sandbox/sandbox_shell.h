// The sandbox's shell: elevation requests, documents opened, programs started detached and
// the recycle bin.
#pragma once

#include "platform/sandbox/sandbox_commands.h"
#include "platform/sandbox/sandbox_core.h"
#include "platform/shell.h"

namespace pellucor::sandbox {

// Queries and changes of the simulated machine go through the core, while detached starts are
// handed to the commands object as a bare argument list, without folder or flags.
class SandboxShell final : public platform::Shell {
public:
    SandboxShell(SandboxCore& core, SandboxCommands& commands) : core_(core), commands_(commands) {}
    bool is_admin() override;
    // Returns false on every call, even though the request was logged, so a caller must be ready
    // to carry on without elevation.
    bool request_elevated_restart(const std::string& parameters) override;
    platform::Status open(const std::string& target) override;
    platform::Status start_detached(const std::vector<std::string>& argv,
                                    const std::string& working_folder,
                                    std::uint32_t flags) override;
    platform::Result<platform::RecycleBinInfo> recycle_bin() override;
    platform::Status empty_recycle_bin() override;

private:
    // Both are borrowed references, so the two objects must outlive the shell.
    SandboxCore& core_;
    SandboxCommands& commands_;
};

}  // namespace pellucor::sandbox
