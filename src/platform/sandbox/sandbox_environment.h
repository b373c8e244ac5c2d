// The sandbox's environment: the variables, the Windows version, the user and the code page of
// the simulated PC. A process of the SYSTEM account sees SYSTEM's own profile folders.
#pragma once

#include "platform/environment.h"
#include "platform/sandbox/sandbox_core.h"

namespace pellucor::sandbox {

class SandboxEnvironment final : public platform::Environment {
public:
    explicit SandboxEnvironment(SandboxCore& core) : core_(core) {}
    std::optional<std::string> get(const std::string& name) override;
    std::map<std::string, std::string> all() override;
    platform::OsVersion os_version() override;
    std::string host_name() override;
    std::string user_name() override;
    std::string account_sid() override;
    std::string temp_folder() override;
    std::string home_folder() override;
    int ansi_code_page() override;
    std::string decode_ansi(const std::string& bytes) override;

private:
    // The process's variables: the machine's, or the SYSTEM account's own where they differ.
    std::vector<std::pair<std::string, std::string>> variables();
    SandboxCore& core_;
};

// Fills in the variables every Windows session has, where the profile leaves them out.
void add_default_environment(MachineState& machine);

}  // namespace pellucor::sandbox
