// A Platform for the shell's tests: a shell whose administrator flag the test chooses and that
// records what it was asked to open or restart.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/launch.h"
#include "platform/platform.h"

namespace pellucor::testing {

using namespace pellucor::platform;

inline SysError not_supported() {
    return {win_error::not_supported, "not supported"};
}

class FakeShell : public Shell {
public:
    bool admin = false;
    bool admin_check_throws = false;
    bool accept_elevation = true;
    std::vector<std::string> opened;
    std::optional<std::string> elevation_parameters;

    bool is_admin() override {
        if (admin_check_throws)
            throw std::runtime_error("shell unavailable");
        return admin;
    }
    bool request_elevated_restart(const std::string& parameters) override {
        elevation_parameters = parameters;
        return accept_elevation;
    }
    Status open(const std::string& target) override {
        opened.push_back(target);
        return ok_status();
    }
    Status start_detached(const std::vector<std::string>&, const std::string&,
                          std::uint32_t) override {
        return not_supported();
    }
    Result<RecycleBinInfo> recycle_bin() override { return not_supported(); }
    Status empty_recycle_bin() override { return not_supported(); }
};

// Every facility but the shell comes from a sandbox machine of its own, opened on first use
// in a fresh temporary folder, so the fake follows the seam as it grows.
class FakePlatform : public Platform {
public:
    FakeShell shell_;

    ~FakePlatform() override {
        machine_.reset();
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }

    Registry& registry() override { return machine().registry(); }
    Commands& commands() override { return machine().commands(); }
    Shell& shell() override { return shell_; }
    Processes& processes() override { return machine().processes(); }
    Metrics& metrics() override { return machine().metrics(); }
    Probe& probe() override { return machine().probe(); }
    Http& http() override { return machine().http(); }
    Environment& environment() override { return machine().environment(); }
    Files& files() override { return machine().files(); }
    Clock& clock() override { return machine().clock(); }

private:
    // Pages read on worker threads, so the first use may come from several threads at once.
    Platform& machine() {
        std::lock_guard guard(machine_lock_);
        if (!machine_) {
            folder_ = std::filesystem::temp_directory_path() /
                      ("pellucor-test-machine-" + std::to_string(std::random_device{}()));
            LaunchOptions options;
            options.sandbox_dir = folder_.string();
            std::vector<std::string> warnings;
            machine_ = open_platform(options, warnings);
        }
        return *machine_;
    }

    std::mutex machine_lock_;
    std::filesystem::path folder_;
    std::unique_ptr<Platform> machine_;
};

// Every facility of `inner`, with `before_registry` run on each use of the registry (from any
// thread): a test makes it throw for a facility that fails, or block for a slow machine. Set it
// before any job starts.
class HookedPlatform : public Platform {
public:
    explicit HookedPlatform(Platform& inner) : inner_(inner) {}

    std::function<void()> before_registry;

    Registry& registry() override {
        if (before_registry)
            before_registry();
        return inner_.registry();
    }
    Commands& commands() override { return inner_.commands(); }
    Shell& shell() override { return inner_.shell(); }
    Processes& processes() override { return inner_.processes(); }
    Metrics& metrics() override { return inner_.metrics(); }
    Probe& probe() override { return inner_.probe(); }
    Http& http() override { return inner_.http(); }
    Environment& environment() override { return inner_.environment(); }
    Files& files() override { return inner_.files(); }
    Clock& clock() override { return inner_.clock(); }

private:
    Platform& inner_;
};

}  // namespace pellucor::testing
