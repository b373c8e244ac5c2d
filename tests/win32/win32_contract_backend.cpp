// The Win32 backend as the contract tests see it: the real registry (a scratch key under
// HKCU\Software\PellucorContractTest), the real temp folder and real children.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <stdexcept>
#include <string>

#include "contract_backend.h"
#include "platform/win32/win32_platform.h"

namespace pellucor::contract {

namespace {

constexpr const char* kScratchParent = "Software\\PellucorContractTest";

std::string unique_name() {
    static std::atomic<unsigned> counter{0};
    return std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64()) + "-" +
           std::to_string(++counter);
}

// Removes the (by then empty) parent of the scratch keys after the last test.
class ScratchParentCleanup : public ::testing::Environment {
public:
    void TearDown() override {
        auto platform = platform::make_win32_platform();
        auto software = platform->registry().open_key(platform::Hive::current_user, "Software",
                                                      platform::RegAccess::all);
        if (software)
            (*software)->delete_subkey("PellucorContractTest");
    }
};

[[maybe_unused]] ::testing::Environment* const kCleanup =
    ::testing::AddGlobalTestEnvironment(new ScratchParentCleanup);

}  // namespace

ContractBackend make_contract_backend() {
    ContractBackend backend;
    backend.platform = platform::make_win32_platform();
    const std::string name = unique_name();
    backend.scratch_key = std::string(kScratchParent) + "\\" + name;
    backend.scratch_folder =
        backend.platform->environment().temp_folder() + "\\pellucor-contract-" + name;
    if (!backend.platform->files().create_folders(backend.scratch_folder)) {
        throw std::runtime_error("cannot create " + backend.scratch_folder);
    }
    // cmd.exe counting with a step of 0 never ends; it needs no network and no other program.
    backend.hang_command = {"cmd", "/c", "for /l %i in (0,0,1) do @rem"};
    return backend;
}

}  // namespace pellucor::contract
