// The sandbox as the shared platform contract tests see it: a fresh in-memory machine per test.
#include <nlohmann/json.hpp>

#include "platform/contract/contract_backend.h"
#include "platform/sandbox/sandbox_platform.h"

namespace pellucor::contract {

ContractBackend make_contract_backend() {
    const auto profile = nlohmann::ordered_json::parse(R"({
        "commands": {"ping -n 30": {"hang": true}},
        "files": {"C:\\Users\\Player\\AppData\\Local\\Temp\\contract\\": 0}
    })");
    ContractBackend backend;
    backend.platform = sandbox::SandboxPlatform::from_profile(profile);
    backend.hang_command = {"ping", "-n", "30", "127.0.0.1"};
    backend.scratch_key = "Software\\PellucorContractTest";
    backend.scratch_folder = "C:\\Users\\Player\\AppData\\Local\\Temp\\contract";
    return backend;
}

}  // namespace pellucor::contract
