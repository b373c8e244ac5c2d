// A simulated Windows PC behind the platform seam, so every page and tweak runs on Linux.
// It starts from a profile, keeps its machine in a state folder (or only in memory for tests),
// records every change in a journal and runs on a virtual clock. Thread-safe.
#pragma once

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sandbox/machine_state.h"

namespace pellucor::sandbox {

struct SandboxOptions {
    // Simulates a process without administrator rights on a machine whose user is an admin.
    bool standard_user = false;
    // Simulates a process of the SYSTEM account (a management agent, a scheduled task): all
    // rights, and HKCU is SYSTEM's own hive rather than a user's.
    bool as_system = false;
};

class SandboxCore;
class SandboxFacilities;

class SandboxPlatform final : public platform::Platform {
public:
    ~SandboxPlatform() override;

    // A machine that lives only in memory; its disks are a private temporary folder that is
    // removed with it. Throws ProfileError for a profile it cannot use.
    static std::unique_ptr<SandboxPlatform> from_profile(const nlohmann::ordered_json& profile,
                                                         SandboxOptions options = {},
                                                         const std::string& source = "(内存)");
    static std::unique_ptr<SandboxPlatform> from_profile_file(const std::filesystem::path& file,
                                                              SandboxOptions options = {});

    // The machine kept in `state_dir`. A new or empty folder is seeded from `profile` (the
    // default profile when none is given); a folder that already holds a machine is opened as
    // it is, and a profile given for it is ignored with a warning.
    static std::unique_ptr<SandboxPlatform> open_folder(
        const std::filesystem::path& state_dir, const std::optional<std::filesystem::path>& profile,
        const std::filesystem::path& default_profile, SandboxOptions options,
        std::vector<std::string>& warnings);

    // Forgets the machine kept in `state_dir` (the next open seeds it again).
    static void reset_folder(const std::filesystem::path& state_dir);

    platform::Registry& registry() override;
    platform::Commands& commands() override;
    platform::Shell& shell() override;
    platform::Processes& processes() override;
    platform::Metrics& metrics() override;
    platform::Probe& probe() override;
    platform::Http& http() override;
    platform::Environment& environment() override;
    platform::Files& files() override;
    platform::Clock& clock() override;

    // What has changed on the machine, oldest first.
    nlohmann::ordered_json journal() const;
    // A copy of the machine as it is now.
    MachineState machine() const;
    // Moves the virtual clock forward, as if that much time had passed.
    void advance_clock(double seconds);
    // Where the simulated drives live on this machine's file system.
    std::filesystem::path drive_root() const;

private:
    explicit SandboxPlatform(std::unique_ptr<SandboxCore> core);
    std::unique_ptr<SandboxCore> core_;
    std::unique_ptr<SandboxFacilities> facilities_;
};

}  // namespace pellucor::sandbox
