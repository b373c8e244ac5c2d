// "保持优化" from the command line on the sandbox: the task it registers (triggers, action,
// account and run level), its removal, and both as journal runs that undo puts back; the
// refusal of a set-up others may change, at registration and at each run of the task.
#include <gmock/gmock.h>

#include "cli/cli_fixture.h"
#include "platform/commands.h"
#include "platform/digest.h"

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

    // The task's own command line, read back from its registered definition, run as SYSTEM.
    CliRun run_task() {
        const std::string xml = task_definition();
        const std::size_t start = xml.find("<Arguments>") + std::string("<Arguments>").size();
        std::string line = xml.substr(start, xml.find("</Arguments>") - start);
        for (const auto& [escaped, plain] :
             {std::pair{"&quot;", "\""}, std::pair{"&apos;", "'"}, std::pair{"&lt;", "<"},
              std::pair{"&gt;", ">"}, std::pair{"&amp;", "&"}}) {
            for (std::size_t at; (at = line.find(escaped)) != std::string::npos;)
                line.replace(at, std::string(escaped).size(), plain);
        }
        std::vector<std::string> args = platform::split_command_line(line);
        args.insert(args.begin(), "--as-system");
        return cli(args, false);
    }

    std::string kept_bytes() {
        std::ifstream in(root_ / "keep-selection.json", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::string pin() {
        const std::string xml = task_definition();
        const std::size_t at = xml.find("--selection-sha256 ");
        return at == std::string::npos ? std::string() : xml.substr(at + 19, 64);
    }

    bool telemetry_set() {
        return cli({"reg-query", "HKLM\\SOFTWARE\\Policies\\Microsoft\\Windows\\DataCollection",
                    "AllowTelemetry"})
                   .exit_code == 0;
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

// The settings file's folder decides for the settings and the kept selection beside it: one that
// others may write is refused (with the sticky bit too while the settings file is not there:
// anyone could create it), one only this account may write is taken. Root in CI, or anyone.
TEST_F(KeepCliTest, on_refuses_a_settings_folder_others_may_write_and_registers_nothing) {
    const fs::path selection = write_file("selection.json", kSelection);
    const struct {
        const char* folder;
        fs::perms mode;
        bool taken;
    } cases[] = {
        {"shared", fs::perms::all, false},
        {"sticky", fs::perms::all | fs::perms::sticky_bit, false},
        {"own",
         fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
             fs::perms::others_read | fs::perms::others_exec,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const fs::path folder = root_ / c.folder;
        fs::create_directory(folder);
        fs::permissions(folder, c.mode);
        const CliRun on = cli(
            {"--sandbox", (root_ / "machine").string(), "--settings",
             (folder / "pellucor.ini").string(), "keep", "on", "--selection", selection.string()},
            false);
        EXPECT_EQ(fs::exists(folder / "keep-selection.json"), c.taken);
        if (c.taken) {
            EXPECT_EQ(on.exit_code, 0) << on.result.dump(2);
            EXPECT_FALSE(task_definition().empty());
            continue;
        }
        EXPECT_EQ(on.exit_code, 1) << on.result.dump(2);
        EXPECT_THAT(on.result["message"].get<std::string>(),
                    HasSubstr(folder.string() + " 可被管理员以外的账户更改"));
        EXPECT_THAT(on.result["message"].get<std::string>(), HasSubstr("Program Files"));
        EXPECT_TRUE(on.result["journal_run"].is_null());
        EXPECT_TRUE(task_definition().empty());
    }
}

// The task's run checks again: a kept selection that is not the pinned one, or a folder that
// became writable by others since, makes it change nothing; as it was registered it re-applies.
// A new selection kept writes a new pin.
TEST_F(KeepCliTest, the_task_changes_nothing_when_its_selection_or_folder_changed) {
    const fs::path selection = write_file("selection.json", kSelection);
    // A PC with user profiles, for the task's pass through every one of them.
    ASSERT_EQ(
        cli({"--profile", "family-pc", "keep", "on", "--selection", selection.string()}).exit_code,
        0);
    const fs::path kept = root_ / "keep-selection.json";
    const std::string registered = kept_bytes();
    EXPECT_EQ(pin(), platform::sha256_hex(registered));

    std::ofstream(kept, std::ios::binary | std::ios::trunc) << kSelection;
    const CliRun replaced = run_task();
    EXPECT_EQ(replaced.exit_code, 1) << replaced.result.dump(2);
    EXPECT_THAT(replaced.result["error"].get<std::string>(), HasSubstr("SHA-256 不符"));
    std::ofstream(kept, std::ios::binary | std::ios::trunc) << registered;

    fs::permissions(root_, fs::perms::all);
    const CliRun opened = run_task();
    fs::permissions(root_, fs::perms::owner_all);
    EXPECT_EQ(opened.exit_code, 1) << opened.result.dump(2);
    EXPECT_THAT(opened.result["error"].get<std::string>(),
                HasSubstr(root_.string() + " 可被管理员以外的账户更改"));
    EXPECT_FALSE(telemetry_set());
    EXPECT_TRUE(cli({"--as-system", "journal", "list"}).result["runs"].empty());

    const CliRun ran = run_task();
    ASSERT_EQ(ran.exit_code, 0) << ran.result.dump(2);
    EXPECT_TRUE(telemetry_set()) << ran.result.dump(2) << ran.err;

    const std::string first_pin = pin();
    const fs::path other = write_file("other.json", R"({"format": "pellucor-selection",
        "version": 1, "optimize": {"flags": ["disable_telemetry"], "win32_priority": 38}})");
    ASSERT_EQ(cli({"keep", "on", "--selection", other.string()}).exit_code, 0);
    EXPECT_EQ(pin(), platform::sha256_hex(kept_bytes()));
    EXPECT_NE(pin(), first_pin);
    EXPECT_EQ(run_task().exit_code, 0);
}

}  // namespace
}  // namespace pellucor::cli
