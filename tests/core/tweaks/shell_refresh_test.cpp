// The throttled Explorer restart on the sandbox's virtual clock, with real threads for requests
// that overlap a running restart.
#include "core/tweaks/shell_refresh.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/sandbox_fixture.h"

namespace pellucor {
namespace {

using testing::make_sandbox;
using testing::runs_starting_with;

constexpr const char* kExplorerRunning =
    R"({"processes": [{"pid": 3120, "name": "explorer.exe"}]})";

long restarts(const sandbox::SandboxPlatform& machine) {
    return runs_starting_with(machine, "taskkill /F /IM explorer.exe");
}

long explorers(const sandbox::SandboxPlatform& machine) {
    const auto processes = machine.machine().processes;
    return std::count_if(processes.begin(), processes.end(),
                         [](const auto& p) { return p.name == "explorer.exe"; });
}

TEST(ExplorerRestart, first_request_restarts_at_once_even_at_clock_zero) {
    auto machine = make_sandbox(kExplorerRunning);
    ExplorerRestarter restarter(*machine);
    EXPECT_EQ(restarter.restart_explorer(), (ActionResult{true, ""}));
    EXPECT_EQ(restarts(*machine), 1);
    EXPECT_EQ(runs_starting_with(*machine, "cmd /c explorer.exe"), 1);
    ASSERT_EQ(explorers(*machine), 1);
    EXPECT_NE(machine->machine().processes.back().pid, 3120u);  // a new Explorer
}

TEST(ExplorerRestart, requests_inside_the_interval_are_absorbed_and_later_ones_restart) {
    auto machine = make_sandbox(kExplorerRunning);
    ExplorerRestarter restarter(*machine);
    restarter.restart_explorer();
    machine->advance_clock(0.5);
    EXPECT_EQ(restarter.restart_explorer(), (ActionResult{true, ""}));
    EXPECT_EQ(restarts(*machine), 1);
    machine->advance_clock(1.5);  // 2.0 s after the first restart began
    restarter.request_explorer_restart();
    EXPECT_EQ(restarts(*machine), 2);
}

TEST(ExplorerRestart, explorer_is_started_even_when_none_was_running) {
    auto machine = make_sandbox();
    ExplorerRestarter restarter(*machine);
    EXPECT_EQ(restarter.restart_explorer(), (ActionResult{true, ""}));
    EXPECT_EQ(explorers(*machine), 1);
}

TEST(ExplorerRestart, a_program_that_cannot_start_fails_without_blocking_later_restarts) {
    auto machine = make_sandbox(R"({"commands": {"taskkill": {"missing": true}}})");
    ExplorerRestarter restarter(*machine);
    EXPECT_EQ(restarter.restart_explorer(),
              (ActionResult{false, "[WinError 2] 系统找不到指定的文件。"}));
    machine->advance_clock(2.0);
    EXPECT_FALSE(restarter.restart_explorer().ok);
    EXPECT_EQ(restarts(*machine), 2);  // tried again, not stuck
    EXPECT_EQ(runs_starting_with(*machine, "cmd"), 0);
}

// Holds the first taskkill until the test lets it go, so other threads can ask meanwhile.
class GatedCommands final : public platform::Commands {
public:
    explicit GatedCommands(platform::Commands& inner) : inner_(inner) {}

    platform::Result<platform::CommandOutput> run(const std::vector<std::string>& argv,
                                                  const platform::RunOptions& options) override {
        if (argv[0] == "taskkill") {
            std::unique_lock lock(mutex_);
            if (!held_once_) {
                held_once_ = true;
                inside_ = true;
                changed_.notify_all();
                changed_.wait(lock, [this] { return released_; });
            }
        }
        return inner_.run(argv, options);
    }
    platform::Status spawn(const std::vector<std::string>& argv) override {
        return inner_.spawn(argv);
    }

    void wait_until_inside() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return inside_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    platform::Commands& inner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_once_ = false;
    bool inside_ = false;
    bool released_ = false;
};

TEST(ExplorerRestart, requests_during_a_restart_cause_exactly_one_follow_up_after_the_interval) {
    auto machine = make_sandbox(kExplorerRunning);
    GatedCommands gated(machine->commands());
    testing::PlatformOverride platform(*machine);
    platform.commands_override = &gated;
    ExplorerRestarter restarter(platform);

    ActionResult first;
    std::thread worker([&] { first = restarter.restart_explorer(); });
    gated.wait_until_inside();
    const double started_at = machine->clock().steady_seconds();

    for (int i = 0; i < 3; ++i) {
        std::thread other([&] {
            EXPECT_EQ(restarter.restart_explorer(), (ActionResult{true, ""}));
        });
        other.join();  // returns at once while the first restart is still held
    }
    EXPECT_EQ(restarts(*machine), 0);

    gated.release();
    worker.join();
    EXPECT_EQ(first, (ActionResult{true, ""}));
    EXPECT_EQ(restarts(*machine), 2);
    EXPECT_DOUBLE_EQ(machine->clock().steady_seconds() - started_at, 2.0);

    // The follow-up counts as the last restart: a request just after it is absorbed.
    machine->advance_clock(1.0);
    restarter.restart_explorer();
    EXPECT_EQ(restarts(*machine), 2);
}

}  // namespace
}  // namespace pellucor
