// The sandbox's command runner: hidden console programs, answered by the simulated tools.
#pragma once

#include "platform/commands.h"
#include "platform/sandbox/sandbox_core.h"

namespace pellucor::sandbox {

class SandboxCommands final : public platform::Commands {
public:
    explicit SandboxCommands(SandboxCore& core) : core_(core) {}
    platform::Result<platform::CommandOutput> run(const std::vector<std::string>& argv,
                                                  const platform::RunOptions& options) override;
    platform::Status spawn(const std::vector<std::string>& argv) override;

private:
    SandboxCore& core_;
};

}  // namespace pellucor::sandbox
