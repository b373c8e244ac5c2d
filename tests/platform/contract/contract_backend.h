// What each backend's test runner hands the shared platform contract tests. The same test
// sources run against the sandbox on Linux and against the real Windows backend under Wine.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace pellucor::contract {

struct ContractBackend {
    std::unique_ptr<platform::Platform> platform;
    // A command that runs far longer than any time-out the tests use (killed by them).
    std::vector<std::string> hang_command;
    // A subkey under HKEY_CURRENT_USER that the tests may create and delete freely.
    std::string scratch_key;
    // A Windows path of a folder that exists, is empty and may be written.
    std::string scratch_folder;
};

// Defined once per backend runner; called by each test for a fresh backend.
ContractBackend make_contract_backend();

}  // namespace pellucor::contract
