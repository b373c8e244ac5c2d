// Small helpers for engine tests: a fresh in-memory sandbox from a profile literal, journal
// queries, and a platform wrapper that lets a test step into one facility.
#pragma once

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/platform.h"
#include "platform/sandbox/profile.h"
#include "platform/sandbox/sandbox_platform.h"

namespace pellucor::testing {

inline std::unique_ptr<sandbox::SandboxPlatform> make_sandbox(const char* profile_json = "{}",
                                                              bool standard_user = false) {
    return sandbox::SandboxPlatform::from_profile(nlohmann::ordered_json::parse(profile_json),
                                                  sandbox::SandboxOptions{standard_user});
}

// The machine's state without the sandbox's own log of what ran.
inline nlohmann::ordered_json machine_state(const sandbox::SandboxPlatform& machine) {
    return sandbox::machine_to_json(machine.machine(), nlohmann::ordered_json::array());
}

// How many commands the journal shows whose command line starts with `prefix`.
inline long runs_starting_with(const sandbox::SandboxPlatform& machine, const std::string& prefix) {
    const auto journal = machine.journal();
    return std::count_if(journal.begin(), journal.end(), [&](const auto& entry) {
        return entry.value("op", "") == "run" && entry.value("command", "").rfind(prefix, 0) == 0;
    });
}

// Forwards every facility to `inner`, except those a test replaces.
class PlatformOverride final : public platform::Platform {
public:
    explicit PlatformOverride(platform::Platform& inner) : inner_(inner) {}
    platform::Registry* registry_override = nullptr;
    platform::Commands* commands_override = nullptr;
    platform::Metrics* metrics_override = nullptr;

    platform::Registry& registry() override {
        return registry_override ? *registry_override : inner_.registry();
    }
    platform::Commands& commands() override {
        return commands_override ? *commands_override : inner_.commands();
    }
    platform::Shell& shell() override { return inner_.shell(); }
    platform::Processes& processes() override { return inner_.processes(); }
    platform::Metrics& metrics() override {
        return metrics_override ? *metrics_override : inner_.metrics();
    }
    platform::Probe& probe() override { return inner_.probe(); }
    platform::Http& http() override { return inner_.http(); }
    platform::Environment& environment() override { return inner_.environment(); }
    platform::Files& files() override { return inner_.files(); }
    platform::Clock& clock() override { return inner_.clock(); }

private:
    platform::Platform& inner_;
};

}  // namespace pellucor::testing
