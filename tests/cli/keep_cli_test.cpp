// "保持优化" from the command line on the sandbox: the task it registers (triggers, action,
// account and run level), its removal, and both as journal runs that undo puts back.
#include <gmock/gmock.h>

#include "cli/cli_fixture.h"

namespace pellucor::cli {
namespace {

using ::testing::HasSubstr;

constexpr const char* kTaskPath = "\\Pellucor\\KeepTweaks";
constexpr const char* kSelection = R"({"format": "pellucor-selection", "version": 1,
    "optimize": {"flags": ["disable_telemetry"]}})";

class KeepCliTest : public CliTest {
protected:
    // The task's definition as the simulated PC keeps it; empty when there is no such task.
    std::string task_definition() {
        std::ifstream in(root_ / "machine" / "machine.json");
        const json state = json::parse(in);
        const json& tasks = state.at("tasks");
        if (!tasks.contains(kTaskPath))
            return {};
        return tasks[kTaskPath].value("definition", "<none>");
    }

    bool status_on() {
        const CliRun status = cli({"keep", "status"});
        EXPECT_EQ(status.exit_code, 0) << status.result.dump(2);
        return status.result.value("on", false);
    }
};

TEST_F(KeepCliTest, on_registers_the_task_that_reapplies_the_kept_selection) {
    const fs::path selection = write_file("selection.json", kSelection);
    const CliRun on = cli({"keep", "on", "--selection", selection.string()});
    ASSERT_EQ(on.exit_code, 0) << on.result.dump(2) << on.err;
    EXPECT_TRUE(on.result["journal_run"].is_string());
    EXPECT_TRUE(status_on());

    const std::string xml = task_definition();
    const fs::path kept = root_ / "keep-selection.json";
    ASSERT_TRUE(fs::exists(kept));
    EXPECT_EQ(on.result["selection_file"], kept.string());
    for (const std::string& part : {
             std::string("<LogonTrigger>"),
             std::string("Provider[@Name=&apos;Microsoft-Windows-WindowsUpdateClient&apos;] and "
                         "EventID=19"),
             std::string("&lt;Select Path=&quot;System&quot;&gt;"),
             std::string("<ScheduleByWeek>"),
             std::string("<WeeksInterval>1</WeeksInterval>"),
             std::string("<UserId>S-1-5-18</UserId>"),
             std::string("<RunLevel>HighestAvailable</RunLevel>"),
             std::string("pellucor-cli</Command>"),
             "drift --reapply --selection " + kept.string() + " --all-users",
             "--sandbox " + (root_ / "machine").string(),
         }) {
        EXPECT_THAT(xml, HasSubstr(part)) << part;
    }
}

TEST_F(KeepCliTest, off_removes_the_task_and_undo_of_either_run_reverses_it) {
    const fs::path selection = write_file("selection.json", kSelection);
    const std::string on_run =
        cli({"keep", "on", "--selection", selection.string()}).result["journal_run"];
    const std::string registered = task_definition();
    const CliRun off = cli({"keep", "off"});
    ASSERT_EQ(off.exit_code, 0) << off.result.dump(2);
    EXPECT_FALSE(status_on());
    EXPECT_TRUE(task_definition().empty());

    // Undoing "off" registers the same task again; undoing "on" then removes it.
    ASSERT_EQ(cli({"undo", off.result["journal_run"]}).exit_code, 0);
    EXPECT_TRUE(status_on());
    EXPECT_EQ(task_definition(), registered);
    const CliRun undone = cli({"undo", on_run});
    ASSERT_EQ(undone.exit_code, 0) << undone.result.dump(2);
    EXPECT_FALSE(status_on());

    // Off when it is not on changes nothing and records no run.
    const CliRun idle = cli({"keep", "off"});
    EXPECT_EQ(idle.exit_code, 0);
    EXPECT_TRUE(idle.result["journal_run"].is_null());
}

// What the task runs: the drift from the kept selection, and its re-apply as a run of its own
// only when something drifted.
TEST_F(KeepCliTest, drift_from_a_selection_reapplies_only_what_windows_reset) {
    const fs::path selection = write_file("selection.json", kSelection);
    const std::string key = "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\DataCollection";
    EXPECT_FALSE(cli({"drift", "--selection", selection.string()}).result["drifted"].empty());
    ASSERT_EQ(cli({"optimize", "--selection", selection.string()}).exit_code, 0);
    EXPECT_TRUE(cli({"drift", "--selection", selection.string()}).result["drifted"].empty());

    ASSERT_EQ(cli({"reg-delete", key, "AllowTelemetry"}).exit_code, 0);
    const CliRun drift = cli({"drift", "--selection", selection.string()});
    ASSERT_EQ(drift.result["drifted"].size(), 1u) << drift.result.dump(2);
    EXPECT_EQ(drift.result["drifted"][0]["name"], "AllowTelemetry");
    EXPECT_TRUE(drift.result["drifted"][0]["live"].is_null());

    const CliRun again = cli({"drift", "--reapply", "--selection", selection.string()});
    ASSERT_EQ(again.exit_code, 0) << again.result.dump(2);
    EXPECT_TRUE(again.result["journal_run"].is_string());
    EXPECT_EQ(cli({"reg-query", key, "AllowTelemetry"}).exit_code, 0);
    const CliRun idle = cli({"drift", "--reapply", "--selection", selection.string()});
    EXPECT_TRUE(idle.result["drifted"].empty());
    EXPECT_TRUE(idle.result["journal_run"].is_null());
}

TEST_F(KeepCliTest, refusals_change_nothing) {
    const fs::path selection = write_file("selection.json", kSelection);
    const CliRun standard =
        cli({"--standard-user", "keep", "on", "--selection", selection.string()});
    EXPECT_EQ(standard.exit_code, 1) << standard.result.dump(2);
    EXPECT_EQ(standard.result["ok"], false);
    EXPECT_FALSE(fs::exists(root_ / "keep-selection.json"));
    EXPECT_TRUE(standard.result["journal_run"].is_null());
    EXPECT_TRUE(task_definition().empty());

    const fs::path broken = write_file("broken.json", R"({"format": "pellucor-selection",
        "version": 1, "optimize": {"flags": ["format_disk"]}})");
    const CliRun bad = cli({"keep", "on", "--selection", broken.string()});
    EXPECT_EQ(bad.exit_code, 2);
    EXPECT_THAT(bad.result["error"].get<std::string>(), HasSubstr("format_disk"));
    EXPECT_TRUE(task_definition().empty());
    EXPECT_EQ(cli({"keep", "sideways"}).exit_code, 2);
}

}  // namespace
}  // namespace pellucor::cli
