// The sandbox's registry facility.
#pragma once

#include "platform/registry.h"
#include "platform/sandbox/sandbox_core.h"

namespace pellucor::sandbox {

// Turns a hive and subkey into a located key and hands out handles to it. It keeps no registry
// data itself: keys, rights and journal are all reached through the core, which must outlive it.
class SandboxRegistry final : public platform::Registry {
public:
    explicit SandboxRegistry(SandboxCore& core);

    // Fails for a key that doesn't exist or is denied, then for write access without the right.
    platform::Result<std::unique_ptr<platform::RegKey>> open_key(platform::Hive hive,
                                                                 const std::string& subkey,
                                                                 platform::RegAccess access,
                                                                 platform::RegView view) override;
    // Opens the key if it is already there.
    platform::Result<std::unique_ptr<platform::RegKey>> create_key(platform::Hive hive,
                                                                   const std::string& subkey,
                                                                   platform::RegAccess access,
                                                                   platform::RegView view) override;
    // Needs administrator rights.
    platform::Status load_hive(const std::string& mount_name, const std::string& file) override;
    // Puts the keys back into their file.
    platform::Status unload_hive(const std::string& mount_name) override;

private:
    SandboxCore& core_;
};

}  // namespace pellucor::sandbox
