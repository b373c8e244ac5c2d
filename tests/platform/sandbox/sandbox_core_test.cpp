// The machine's copies and locks: a change works on a copy that shares the registry until it
// writes to it, and readers keep going while a change is underway.
#include "platform/sandbox/sandbox_core.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

namespace pellucor::sandbox {
namespace {

using json = nlohmann::ordered_json;
using platform::Hive;
using namespace std::chrono_literals;

// The common starting point: Software\Pellucor exists for the current user, and there are two
// processes, with pid 200 last so that pop_back removes that one.
MachineState machine_with_two_processes() {
    MachineState machine;
    machine.hive(Hive::current_user).child_or_create("Software").child_or_create("Pellucor");
    machine.processes = {{100, "a.exe", 1 << 20}, {200, "b.exe", 1 << 20}};
    return machine;
}

TEST(SandboxMachineCopy, changing_a_copys_hive_leaves_the_original_as_it_was) {
    const MachineState original = machine_with_two_processes();
    MachineState copy = original;
    // Asking a non-const machine for its hive is what separates it from the original. One key is
    // added and one removed, because a hive still shared would show either change on both sides.
    copy.hive(Hive::current_user).child_or_create("Software").child_or_create("Other");
    copy.hive(Hive::current_user).find_child("Software")->remove_child("Pellucor");

    const RegNode* software = original.hive(Hive::current_user).find_child("Software");
    ASSERT_NE(software, nullptr);
    EXPECT_NE(software->find_child("Pellucor"), nullptr);
    EXPECT_EQ(software->find_child("Other"), nullptr);
    // as_const picks the read-only overload, so looking at the copy does not ask for a writable
    // hive.
    const RegNode* copied = std::as_const(copy).hive(Hive::current_user).find_child("Software");
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->find_child("Pellucor"), nullptr);
    EXPECT_NE(copied->find_child("Other"), nullptr);
}

TEST(SandboxMachineCopy, an_unshared_hive_is_changed_in_place) {
    MachineState machine = machine_with_two_processes();
    // The address is taken through the read-only overload first. If the writable call cloned a
    // hive that nobody else shares, the address would differ.
    const RegNode* before = &std::as_const(machine).hive(Hive::current_user);
    EXPECT_EQ(&machine.hive(Hive::current_user), before);
}

class SandboxCoreLocks : public ::testing::Test {
protected:
    // Built anew for each test, with an empty journal, so sequence numbers start at 1 in both.
    SandboxCore core{machine_with_two_processes(),           json::array(), std::nullopt,
                     std::filesystem::temp_directory_path(), false,         false};
};

// Two promises fix the order: entered reports that the change has begun, and release lets it
// finish. In between, the change is held open while another thread reads.
TEST_F(SandboxCoreLocks, readers_see_the_published_machine_while_a_change_is_underway) {
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::thread changer([&] {
        core.change([&](MachineState& m, ChangeLog& log) -> platform::Status {
            entered.set_value();
            released.wait();
            m.processes.pop_back();
            log.record({{"op", "process.terminate"}, {"pid", 200}});
            return platform::ok_status();
        });
    });
    // Without this wait the reader could finish before the change had started, and the test would
    // prove nothing.
    entered.get_future().wait();

    // Before, a read waited for the whole change; the guard only keeps a failure from hanging.
    auto count = std::async(std::launch::async, [&] {
        return core.read([](const MachineState& m) { return m.processes.size(); });
    });
    const bool read_meanwhile = count.wait_for(10s) == std::future_status::ready;
    // Release and join come before the assertion. If the assertion returned first, the changer
    // would stay blocked and destroying its joinable thread would terminate the program.
    release.set_value();
    changer.join();
    ASSERT_TRUE(read_meanwhile);
    // The reader saw both processes; the shorter list becomes visible only after the change has
    // returned.
    EXPECT_EQ(count.get(), 2u);

    EXPECT_EQ(core.read([](const MachineState& m) { return m.processes.size(); }), 1u);
    const json journal = core.journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0]["op"], "process.terminate");
    EXPECT_EQ(journal[0]["seq"], 1);
}

// Eight threads make 25 changes each. If two changes started from the same copy, the later one
// would overwrite the earlier and fewer than 2 + 200 = 202 processes would remain.
TEST_F(SandboxCoreLocks, changes_run_one_after_another) {
    std::vector<std::thread> changers;
    for (int i = 0; i < 8; ++i) {
        changers.emplace_back([&, i] {
            for (int n = 0; n < 25; ++n) {
                core.change([&](MachineState& m, ChangeLog& log) -> platform::Status {
                    // Pids do not collide: n stays below 25 and each thread has its own block of
                    // 100, from 1000 up to 1724.
                    m.processes.push_back(
                        {static_cast<std::uint32_t>(1000 + i * 100 + n), "x.exe", 0});
                    log.record({{"op", "process.start"}});
                    return platform::ok_status();
                });
            }
        });
    }
    for (std::thread& changer : changers)
        changer.join();
    EXPECT_EQ(core.read([](const MachineState& m) { return m.processes.size(); }), 202u);
    const json journal = core.journal();
    ASSERT_EQ(journal.size(), 200u);
    // The last number equals the number of entries, so none was skipped or given twice.
    EXPECT_EQ(journal.back()["seq"], 200);
}

}  // namespace
}  // namespace pellucor::sandbox
